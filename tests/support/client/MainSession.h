#pragma once
// A main window of this process signed in to the test communication server: its own
// program folder with the shipped skins, the gate pointed at the server, every message
// box answered and recorded, sounds and toasts recorded instead of played. Declare it
// after the server it signs in to, so that it goes first.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "platform/IniFile.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"
#include "session/SendP2pClient.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/ProgramFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace clienttest {

struct TMainSession : TProgramFolder {
    std::unique_ptr<TDataModule1> module;
    std::unique_ptr<Tform_main> form;
    QStringList messages;      // texts of the message boxes shown
    QStringList sounds;        // files played
    QStringList toasts;        // "title|text|link"
    int questionAnswer = mrOk; // the button that answers a question box

    TMainSession() = default;
    TMainSession(const TMainSession&) = delete;
    TMainSession& operator=(const TMainSession&) = delete;
    ~TMainSession()
    {
        SignOut();
        TSkinMessage::SetResponder(nullptr);
    }

    // The program folder with the skins of the given colours; the gate is the server on
    // this machine. Tests may add files to the folder before SignIn.
    bool Prepare(quint16 serverPort, const QStringList& colours = {QStringLiteral("蓝色")})
    {
        if (!Enter())
            return false;
        for (const QString& colour : colours)
            AddShipped(QStringLiteral("skins/") + colour);
        TSkinMessage::SetResponder([this](TMessageKind kind, const QString& text) {
            messages << text;
            return kind == TMessageKind::Question ? questionAnswer : mrOk;
        });
        PointAt(serverPort);
        m_prepared = true;
        return true;
    }

    // Copies a folder shipped beside the program (such as "skins/蓝色" or "face") into
    // the program folder.
    void AddShipped(const QString& folder)
    {
        const QString shipped = BinDir() + u'/' + folder;
        const QString copy = home.filePath(folder);
        QDir().mkpath(copy);
        for (const QString& name : QDir(shipped).entryList(QDir::Files))
            QFile::copy(shipped + u'/' + name, copy + u'/' + name);
    }

    // Points the gate at the server on this machine.
    static void PointAt(quint16 serverPort)
    {
        TIniFile ini(AppPaths().GlobalConfigPath);
        ini.WriteInteger("CurrentConfig", "UseGate", 1);
        ini.WriteString("CurrentConfig", "GateIp", "127.0.0.1");
        ini.WriteInteger("CurrentConfig", "GatePort", serverPort);
    }

    // A new data module on free peer ports and a main window showing its login panel,
    // with sounds and toasts recorded.
    bool OpenWindow()
    {
        const quint16 ports = FreePortRange(21);
        module = std::make_unique<TDataModule1>(ports, quint16(ports + 20));
        if (!module->DataModuleCreate())
            return false;
        form = std::make_unique<Tform_main>();
        form->ExitProcess = [](int) {};
        form->PlaySoundFile = [this](const QString& file) { sounds << file; };
        form->ShowToast = [this](const QString& title, const QString& text, const QString& link) {
            toasts << title + u'|' + text + u'|' + link;
        };
        form->show();
        return true;
    }

    // Fills the login panel and presses its button.
    void Login(const QString& account, const QString& password = QStringLiteral("123456"),
               const QString& company = QStringLiteral("8001"))
    {
        form->findChild<QComboBox*>(QStringLiteral("ComboBox_userid"))->setCurrentText(account);
        form->findChild<QLineEdit*>(QStringLiteral("spSkinPasswordEdit1"))->setText(password);
        form->findChild<QLineEdit*>(QStringLiteral("Edit_compid"))->setText(company);
        form->findChild<QPushButton*>(QStringLiteral("Button_login"))->click();
    }

    // Whether the directories of the demo company are listed: the organisation (the colleague
    // 10000003) and the meeting lists (the demo vote).
    bool ListsShown() const
    {
        return form->Bars.ColleagueBar->FindMemberNode(QStringLiteral("10000003")) &&
               form->Bars.MeetingBar->FindMemberNode(QStringLiteral("10000001240520101000"));
    }

    // Signs the account in through the login window and waits until the main window is
    // entered and ready holds (by default: the colleague 10000003 is listed).
    bool SignIn(const QString& account, quint16 serverPort, const std::function<bool()>& ready = {},
                int ms = 15000)
    {
        if (!m_prepared && !Prepare(serverPort))
            return false;
        if (!OpenWindow())
            return false;
        Login(account);
        return WaitFor(
            [&] {
                if (!form->MainUIEntered())
                    return false;
                return ready ? ready()
                             : form->Bars.ColleagueBar->FindMemberNode(QStringLiteral("10000003")) != nullptr;
            },
            ms);
    }

    // Waits until what this client handed over has left it: the deliveries to colleagues and
    // the copies they queued for the server, sent and acknowledged. A client that ends sooner
    // takes its last messages with it.
    bool WaitUntilSent(int ms = 20000)
    {
        return WaitFor(
            [] {
                return TSendP2pClient::Running() == 0 && CurrentAccount().Client &&
                       CurrentAccount().Client->QueuedActionCount() == 0;
            },
            ms);
    }

    // Closes the windows that go with the main window, the main window and the data
    // module: after this the server may go.
    void SignOut()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form.get() && w->isWindow() && w->testAttribute(Qt::WA_DeleteOnClose))
                w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form.reset();
        module.reset();
        // A closed main window ends the network loops for good; the next sign-in in this test
        // program starts as a new program would.
        mainthread::SetShuttingDown(false);
    }

private:
    bool m_prepared = false;
};

// The first visible top-level window of this class, or nullptr.
template <class W> W* OpenWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<W*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace clienttest
