#pragma once
// A signed-in session of the direct-delivery tests: the session object with its peer
// listener, a colleague directory filled from the test server, and a dispatcher with the
// peer sender check whose 29 row records what arrives (with its source).
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/u_Utils.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/LoginProfile.h"
#include "mainwindow/SendP2pClient.h"
#include "mainwindow/ServerDispatch.h"
#include "mainwindow/SignInRules.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/Gbk.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

inline bool WaitUntil(const std::function<bool()>& pred, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct TP2pSession {
    TP2pSession(const QString& account, const QString& localIp, quint16 firstPort)
        : client(true, firstPort, quint16(firstPort + 40)), lists(&colleagues, &meetings), dispatcher(client)
    {
        client.UserName = account;
        client.Password = QStringLiteral("123456");
        client.CompanyCode = QStringLiteral("8001");
        client.LocalIP = localIp;
        dispatcher.SetDirectory(&lists);
        dispatcher.PeerCheck().SetAddressLookup([this](const QString& id) -> std::optional<QString> {
            TGroupBarNodeData* data = colleagues.FindMemberData(id);
            const TFriendUser* user = data ? AsFriend(data->ItemData) : nullptr;
            if (!user)
                return std::nullopt;
            return user->IP;
        });
        client.SetOnReceive([this](quint8 code, const QByteArray& body) {
            codes << code;
            dispatcher.Dispatch(code, body);
        });
        client.OnPeerReceive = [this](quint8 code, const QByteArray& body, const QString& source) {
            dispatcher.DispatchPeer(code, body, source);
        };
        dispatcher.Route(120, [this](const QString& body) {
            const auto status = signin::LoginReplyStatus(body);
            if (!status || *status != 0)
                return;
            client.UserId = GetXmlTagText(body, QStringLiteral("用户编号"));
            ApplyLoginProfile(client, GetXmlTagText(body, QStringLiteral("状态描述")));
            client.PostAction(std::make_unique<TQvGetFriendAction>(&client));
            client.PostAction(std::make_unique<TQvGetMeetingAction>(&client));
        });
        dispatcher.Route(29, [this](const QString& body, const TPacketSource& source) {
            const QByteArray plain =
                QByteArray::fromBase64(GetXmlTagText(body, QStringLiteral("扩展内容")).toLatin1());
            received << gbk::decode(plain) + u'@' +
                            (source.FromPeer() ? source.PeerAddress : QStringLiteral("server"));
        });
    }
    ~TP2pSession()
    {
        client.SetActive(false);
        client.Disconnect();
    }

    bool SignIn(quint16 serverPort)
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
        if (!WaitUntil([this] { return codes.contains(121) && codes.contains(122); }))
            return false;
        client.PostAction(std::make_unique<TQvBeginWorkAction>(&client));
        return WaitUntil([this] { return codes.contains(131); });
    }

    const TFriendUser* Colleague(const QString& id)
    {
        TGroupBarNodeData* data = colleagues.FindMemberData(id);
        return data ? AsFriend(data->ItemData) : nullptr;
    }

    // A chat message to the targets through direct delivery, on its own thread.
    void Send(const QString& targets, const QString& text, TQvAction::TActionEvent onFail = {})
    {
        auto a = std::make_unique<TQvSendMessageAction>(&client);
        a->SenderId = client.UserId.toLongLong();
        a->SendTime = QDateTime::currentDateTime();
        a->SetContent(text);
        a->ExtContent = text;
        a->Targets = targets;
        auto delivery = TSendP2pClient::ForDirectory(std::move(a), colleagues, client);
        delivery->OnFail = std::move(onFail);
        TSendP2pClient::Start(std::move(delivery));
    }

    TQvClient client;
    TUCGroupBar colleagues;
    TUCGroupBar meetings;
    TDirectoryListsAdapter lists;
    TServerDispatcher dispatcher;
    QList<quint8> codes;
    QStringList received; // plain text "@" source of every 29 routed
};
