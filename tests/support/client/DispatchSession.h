#pragma once
// A session of this process signed in to the test communication server with the real
// login action, its packets handed to a dispatcher, and a dispatch window that records
// what the dispatcher asks of the main window.
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "session/LoginProfile.h"
#include "session/ServerDispatch.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QList>
#include <QStringList>

namespace clienttest {

// The main window as the dispatcher sees it: every call counted or recorded.
struct TRecordingWindow : IDispatchWindow, IMainWindowSwitches {
    int alive = 0;
    bool entered = false;
    int enterCount = 0;
    int colleagueRefresh = 0;
    QStringList calls;
    QList<TColleagueDetails> details;
    QStringList infos;
    int officeDisabled = 0;
    int paymentHidden = 0;
    QList<bool> sort;

    void MarkAlive() override { ++alive; }
    bool MainUIEntered() const override { return entered; }
    void SetMainUIEntered(bool e) override { entered = e; }
    void EnterMainUI() override
    {
        ++enterCount;
        calls << QStringLiteral("EnterMainUI");
    }
    void RefreshColleagueList() override
    {
        ++colleagueRefresh;
        calls << QStringLiteral("RefreshColleagueList");
    }
    void LoadRecentContacts() override { calls << QStringLiteral("LoadRecentContacts"); }
    void ShowColleagueDetails(const TColleagueDetails& d) override { details << d; }
    void ShowInformation(const QString& text) override { infos << text; }
    IMainWindowSwitches* ParameterSwitches() override { return this; }
    void DisableOfficeTools() override { ++officeDisabled; }
    void HidePaymentButton() override { ++paymentHidden; }
    void SetColleagueSortEnabled(bool enabled) override { sort << enabled; }
};

// A client of the demo company whose received packets go to its dispatcher (codes keeps
// the command of each, in order). Tests route the login reply (120) as they need.
struct TDispatchSession {
    // Without a peer listener; listen makes one on ports firstPort..firstPort+40.
    explicit TDispatchSession(IDispatchWindow* window = nullptr,
                              const QString& account = QStringLiteral("demo"), bool listen = false,
                              quint16 firstPort = 0)
        : client(listen, firstPort ? firstPort : TQvClient::DefaultFirstListenPort,
                 firstPort ? quint16(firstPort + 40) : TQvClient::DefaultLastListenPort),
          dispatcher(client, window)
    {
        client.UserName = account;
        client.Password = QStringLiteral("123456");
        client.CompanyCode = QStringLiteral("8001");
        client.LocalIP = QStringLiteral("127.0.0.1");
        client.SetOnReceive([this](quint8 code, const QByteArray& body) {
            codes << code;
            dispatcher.Dispatch(code, body);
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

    // Waits until the dispatcher was handed count packets of the command.
    bool WaitForCode(quint8 code, int count = 1, int ms = 5000)
    {
        return WaitFor([&] { return codes.count(code) >= count; }, ms);
    }

    TQvClient client;
    TServerDispatcher dispatcher;
    QList<quint8> codes;
};

} // namespace clienttest
