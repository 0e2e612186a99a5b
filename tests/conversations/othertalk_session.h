#pragma once
// A signed-in program for the chat tests: the data module and the main window of one
// account against the test communication server, in a home folder of its own with the
// skins and the built-in faces beside it.
#include "conversations/URichEdit.h"
#include "conversations/w_othertalk.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "mainwindow/UserSettings.h"
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <functional>
#include <memory>

inline bool PumpUntil(const std::function<bool()>& cond, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + u'/' + name, to + u'/' + name);
}

struct TChatSession {
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<Tform_main> form;

    // Prepares the home folder (TAVIMO_HOME) and signs the account in until the colleague is
    // listed; false on failure.
    bool SignIn(const QString& home, const QString& account, quint16 serverPort, quint16 peerPort, int waitMs,
                qint64 colleague)
    {
        qputenv("TAVIMO_HOME", home.toUtf8());
        if (!InitAppFolders())
            return false;
        CopyFolder(QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/蓝色"),
                   home + QStringLiteral("/skins/蓝色"));
        CopyFolder(QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/face"), home + QStringLiteral("/face"));
        TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
        TIniFile ini(GlobalConfigPath);
        ini.WriteInteger("CurrentConfig", "UseGate", 1);
        ini.WriteString("CurrentConfig", "GateIp", "127.0.0.1");
        ini.WriteInteger("CurrentConfig", "GatePort", serverPort);
        module = std::make_unique<TDataModule1>(peerPort, quint16(peerPort + 20));
        if (!module->DataModuleCreate())
            return false;
        form = std::make_unique<Tform_main>();
        form->ExitProcess = [](int) {};
        form->PlaySoundFile = [](const QString&) {};
        form->ShowToast = [](const QString&, const QString&, const QString&) {};
        form->show();
        form->ComboBox_userid->setCurrentText(account);
        form->spSkinPasswordEdit1->setText("123456");
        form->Edit_compid->setText("8001");
        form->Button_login->click();
        const bool in = PumpUntil(
            [&] {
                return form->MainUIEntered() &&
                       form->Bars.ColleagueBar->FindMemberNode(QString::number(colleague));
            },
            waitMs);
        UserPrefs.AutoOpenTalkOther = false;
        return in;
    }

    void Close()
    {
        // Deleting one window may take others with it: hold them by guarded pointers.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TTalkWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        form.reset();
        module.reset();
        TSkinMessage::SetResponder(nullptr);
    }

    TBarNode* Colleague(qint64 id) const
    {
        return form->Bars.ColleagueBar->FindMemberNode(QString::number(id));
    }
    // Opens the colleague's window from the directory and returns it.
    TForm_othertalk* Open(qint64 id)
    {
        TBarNode* node = Colleague(id);
        if (!node)
            return nullptr;
        form->OpenFriendTalk(form->Bars.ColleagueBar, node);
        return Window(id);
    }
    TForm_othertalk* Window(qint64 id) const
    {
        return qobject_cast<TForm_othertalk*>(WindowOf(DataModule1->OpenWindows.Find(QString::number(id))));
    }
    // 聊天记录 rows with the colleague (会议ID "0").
    int Rows(qint64 id) const
    {
        const TDbRows r = LocalDatabase->Query(
            LocalDatabase->LogConnection,
            QStringLiteral("select count(*) as n from 聊天记录 where 好友ID=? and 会议ID='0'"),
            {QString::number(id)});
        return r.ok && !r.isEmpty() ? r.value(0, QStringLiteral("n")).toInt() : -1;
    }
};

// The user values of the pictures of a display, in order.
inline QList<int> PictureValues(QTextEdit* display)
{
    QList<int> values;
    for (const ObjectPosition& p : GetObjectPositions(display))
        values << p.userValue;
    return values;
}
