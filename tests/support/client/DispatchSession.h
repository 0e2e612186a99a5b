#pragma once
// A session of this process signed in to the test communication server with the real
// login action, its packets handed to a TSession, and a recording window that listens to
// the session's replies as the main window does.
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "session/LoginProfile.h"
#include "session/Session.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace clienttest {

// The main window as the session's replies reach it: every effect counted or recorded,
// the client's own fields filled as the main window's wiring fills them.
struct TRecordingWindow : IMainWindowSwitches {
    int alive = 0;
    QStringList calls; // "organisation", "meetings" and "recent" in the order they came
    QList<command::TColleagueDetails> details;
    QStringList infos;
    int officeDisabled = 0;
    int paymentHidden = 0;
    QList<bool> sort;

    // Listens to the session's signals until it goes (this object must outlive it).
    void Listen(TSession& session)
    {
        QObject::connect(&session, &TSession::serverAlive, &session, [this] { ++alive; });
        QObject::connect(&session, &TSession::balanceReceived, &session,
                         [&session](const command::TBalance& b) { ApplyBalance(session.Client(), b); });
        QObject::connect(&session, &TSession::serverParametersReceived, &session,
                         [this, &session](const command::TServerParameters& p) {
                             ApplyServerParameters(session.Client(), p, this,
                                                   TWebMeetingDefaults::Load(AppPaths().GlobalConfigPath));
                         });
        QObject::connect(&session, &TSession::contentChecked, &session,
                         [this](const command::TContentCheck& c) { infos << c.Text; });
        QObject::connect(&session, &TSession::colleagueDetailsReceived, &session,
                         [this](const command::TColleagueDetails& d) { details << d; });
        QObject::connect(&session, &TSession::colleagueListChanged, &session,
                         [&session](const command::TListMark&) {
                             session.Post(std::make_unique<TQvGetFriendAction>(&session.Client()));
                         });
        QObject::connect(&session, &TSession::organisationReceived, &session,
                         [this](const command::TOrganisation&) { calls << QStringLiteral("organisation"); });
        QObject::connect(&session, &TSession::meetingListsReceived, &session,
                         [this](const command::TMeetingLists&) { calls << QStringLiteral("meetings"); });
    }

    void DisableOfficeTools() override { ++officeDisabled; }
    void HidePaymentButton() override { ++paymentHidden; }
    void SetColleagueSortEnabled(bool enabled) override { sort << enabled; }
};

// A client of the demo company whose received packets go to its session (codes keeps the
// command of each, in order). Tests listen to the login reply (120) as they need.
struct TDispatchSession {
    // Without a peer listener; listen makes one on ports firstPort..firstPort+40.
    explicit TDispatchSession(TRecordingWindow* window = nullptr,
                              const QString& account = QStringLiteral("demo"), bool listen = false,
                              quint16 firstPort = 0)
        : client(listen, firstPort ? firstPort : TQvClient::DefaultFirstListenPort,
                 firstPort ? quint16(firstPort + 40) : TQvClient::DefaultLastListenPort),
          session(client)
    {
        client.UserName = account;
        client.Password = QStringLiteral("123456");
        client.CompanyCode = QStringLiteral("8001");
        client.LocalIP = QStringLiteral("127.0.0.1");
        if (window)
            window->Listen(session);
        client.SetOnReceive([this](quint8 code, const QByteArray& body) {
            codes << code;
            session.Receive(code, body);
        });
    }
    ~TDispatchSession()
    {
        client.SetActive(false);
        client.Disconnect();
    }
    TDispatchSession(const TDispatchSession&) = delete;
    TDispatchSession& operator=(const TDispatchSession&) = delete;

    // Connects to the server on this machine and posts the login (version 57, online, the
    // local address and the peer listener's port); false when the link cannot be made.
    bool Login(quint16 serverPort)
    {
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(serverPort);
        if (!client.Connect(3000))
            return false;
        client.SetActive(true);
        auto login = std::make_unique<TQvLoginAction>(&client);
        login->LoginFragment = QStringLiteral("<软件版本号>57</软件版本号><本机ip>%1</本机ip>"
                                              "<监听端口>%2</监听端口><状态>0</状态>")
                                   .arg(client.LocalIP)
                                   .arg(client.ListenPort);
        client.PostAction(std::move(login));
        return true;
    }

    // The login reply as the sign-in takes it, reduced to what fills the client; then
    // accepted runs (what a test posts after a sign-in).
    void OnAccepted(std::function<void()> accepted = {})
    {
        QObject::connect(&session, &TSession::loginReply, &session,
                         [this, accepted = std::move(accepted)](const command::TLoginReply& reply) {
                             if (reply.Status != 0)
                                 return;
                             client.UserId = QString::number(reply.UserNumber);
                             ApplyLoginProfile(client, reply.Description);
                             if (accepted)
                                 accepted();
                         });
    }

    // Waits until the session was handed count packets of the command.
    bool WaitForCode(quint8 code, int count = 1, int ms = 5000)
    {
        return WaitFor([&] { return codes.count(code) >= count; }, ms);
    }

    TQvClient client;
    TSession session;
    QList<quint8> codes;
};

} // namespace clienttest
