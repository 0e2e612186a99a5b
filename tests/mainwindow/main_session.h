#pragma once
// A signed-in main window of this process against the test communication server, with
// every message box answered and recorded.
#include "conversations/w_viewTicket.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

constexpr qint64 kDemo = 10000001;
constexpr qint64 kLisi = 10000002;
constexpr qint64 kWangwu = 10000003;

// One signed-in main window of this process, with every message box answered and recorded.
struct TMainSession {
    QTemporaryDir home;
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<Tform_main> form;
    QStringList messages;

    ~TMainSession()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get() && w->isWindow() && w->testAttribute(Qt::WA_DeleteOnClose))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.reset();
        module.reset();
        TSkinMessage::SetResponder(nullptr);
        qunsetenv("TAVIMO_HOME");
        QDir::setCurrent(QDir::tempPath());
    }

    bool SignIn(const QString& account, quint16 serverPort)
    {
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        if (!InitAppFolders())
            return false;
        const QString shipped = QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/蓝色");
        QDir().mkpath(home.filePath("skins/蓝色"));
        for (const QString& name : QDir(shipped).entryList(QDir::Files))
            QFile::copy(shipped + u'/' + name, home.filePath("skins/蓝色/") + name);
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrOk;
        });
        TIniFile ini(GlobalConfigPath);
        ini.WriteInteger("CurrentConfig", "UseGate", 1);
        ini.WriteString("CurrentConfig", "GateIp", "127.0.0.1");
        ini.WriteInteger("CurrentConfig", "GatePort", serverPort);
        const quint16 ports = clienttest::FreePortRange(21);
        module = std::make_unique<TDataModule1>(ports, quint16(ports + 20));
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
        return clienttest::WaitFor(
            [this] {
                return form->MainUIEntered() &&
                       form->Bars.ColleagueBar->FindMemberNode(QString::number(kWangwu));
            },
            15000);
    }

    // The first vote node waiting in the pending list.
    TBarNode* FlaggedVote() const
    {
        for (TBarNode* node : form->PendingMessages.Nodes())
            if (node->Data.ItemKind == itemkind::Vote)
                return node;
        return nullptr;
    }
    TForm_viewTicket* VoteView(const QString& name) const
    {
        return qobject_cast<TForm_viewTicket*>(
            WindowOf(DataModule1->OpenWindows.Find(QStringLiteral("查看投票") + name)));
    }
};
