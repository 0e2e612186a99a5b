/*
 * Builds and tears down the program's shared objects. The constructor publishes the module in the
 * current account and the window registry. DataModuleCreate creates the session, the server list
 * and the databases, then loads the skin. DataModuleDestroy closes the chat windows before freeing
 * the session and database, clearing each account pointer before the object it names is reset.
 */
#include "core/DataModule.h"

#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/SeverInfo.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/WindowMessages.h"

#include <QFileInfo>
#include <QThread>

QString TDataModule1::SkinFilePath()
{
    return programfolder::Resolve(AppPaths().ProgramDir + QStringLiteral("Skins/蓝色/蓝色.skn"));
}

TDataModule1::TDataModule1(quint16 firstListenPort, quint16 lastListenPort)
    : m_firstListenPort(firstListenPort), m_lastListenPort(lastListenPort)
{
    // Published at construction, so the account's Data is set even before DataModuleCreate runs.
    CurrentAccount().Data = this;
    SetOpenWindowsRegistry(&OpenWindows);
}

TDataModule1::~TDataModule1()
{
    DataModuleDestroy();
    // Clears the registry only if it is still this module's, so a registry set by something else
    // stays.
    if (OpenWindowsRegistry() == &OpenWindows)
        SetOpenWindowsRegistry(nullptr);
    if (CurrentAccount().Data == this)
        CurrentAccount().Data = nullptr;
}

bool TDataModule1::DataModuleCreate()
{
    Client = std::make_unique<TQvClient>(true, m_firstListenPort, m_lastListenPort);
    CurrentAccount().Client = Client.get();
    ChatFont = QFont(QStringLiteral("宋体"), 9);
    Servers = std::make_unique<TSeverInfo>(AppPaths().ConfigDir + QStringLiteral("server.bin"));
    Servers->LoadFromFile();
    CurrentAccount().Servers = Servers.get();
    Database = std::make_unique<TQvDatabase>();
    CurrentAccount().Database = Database.get();
    // Set before the skin check, so a failed skin load still lets DataModuleDestroy free what was
    // created.
    m_created = true;

    // A missing skin file is told to the user without trying a load, and nothing is logged.
    if (!QFileInfo::exists(SkinFilePath())) {
        TSkinMessage::Show(nullptr, QString::fromUtf8(MissingSkinText), TMessageKind::Error);
        return false;
    }
    return loadSkin();
}

bool TDataModule1::loadSkin()
{
    if (spSkinData1.LoadFromFile(SkinFilePath())) {
        spSkinData1.Apply();
        return true;
    }
    // A failed load is retried once after 100 ms; only the second failure is logged and shown.
    QThread::msleep(100);
    if (spSkinData1.LoadFromFile(SkinFilePath())) {
        spSkinData1.Apply();
        return true;
    }
    AppLog().Add(spSkinData1.ErrorText());
    TSkinMessage::Show(nullptr, QString::fromUtf8(MissingSkinText), TMessageKind::Error);
    return false;
}

void TDataModule1::DataModuleDestroy()
{
    // Makes a second call, or one without a prior create, do nothing; the destructor relies on
    // this.
    if (!m_created)
        return;
    m_created = false;

    // Chat windows go first: they still use the session and the database.
    const QStringList handles = TalkWindowHandles.Items();
    // Closes the chat windows in reverse order of their handles, synchronously, while the session
    // and database still exist.
    for (auto it = handles.crbegin(); it != handles.crend(); ++it)
        SendMessage(it->toULongLong(), WM_CLOSE);
    TalkWindowHandles.Clear();
    OpenWindows.Clear();

    // Each account pointer is cleared before its object is freed, so no reader through the account
    // sees a freed object.
    CurrentAccount().Client = nullptr;
    Client.reset();
    CurrentAccount().Database = nullptr;
    Database.reset();
    spSkinData1.Clear();
    // Pops the reminders from the back, freeing them in reverse order of insertion.
    while (!TodayReminders.empty())
        TodayReminders.pop_back();
    SendTaskIdLists.clear();
    SendTaskResults.clear();
    CurrentAccount().Servers = nullptr;
    Servers.reset();
}
