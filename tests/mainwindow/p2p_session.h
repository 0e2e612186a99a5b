#pragma once
// A signed-in session of the direct-delivery tests: the session object with its peer
// listener, a colleague directory filled from the test server, and the session's dispatcher
// with the peer sender check whose 29 row records what arrives (with its source).
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/u_Utils.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/Gbk.h"
#include "session/LoginProfile.h"
#include "session/SendP2pClient.h"
#include "session/ServerDispatch.h"
#include "session/SignInRules.h"
#include "session/directory/ModelDirectoryLookup.h"
#include "tests/support/client/DispatchSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <functional>

inline bool WaitUntil(const std::function<bool()>& pred, int ms = 30000)
{
    return clienttest::WaitFor(pred, ms);
}

struct TP2pSession {
    TP2pSession(const QString& account, const QString& localIp, quint16 firstPort)
        : session(nullptr, account, true, firstPort)
    {
        client.LocalIP = localIp;
        dispatcher.PeerCheck().SetAddressLookup([this](const QString& id) -> std::optional<QString> {
            TGroupBarNodeData* data = colleagues.FindMemberData(id);
            const TFriendUser* user = data ? AsFriend(data->ItemData) : nullptr;
            if (!user)
                return std::nullopt;
            return user->IP;
        });
        client.OnPeerReceive = [this](quint8 code, const QByteArray& body, const QString& source) {
            dispatcher.DispatchPeer(code, body, source);
        };
        session.OnAccepted([this] {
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
    bool SignIn(quint16 serverPort)
    {
        if (!session.Login(serverPort))
            return false;
        if (!WaitUntil([this] { return codes.contains(121) && codes.contains(122); }))
            return false;
        client.PostAction(std::make_unique<TQvBeginWorkAction>(&client));
        return WaitUntil([this] { return codes.contains(131); });
    }

    // A balance query answered: everything this session posted before it reached the
    // server first (the send queue keeps its order, the server answers in order).
    bool RoundTrip()
    {
        const qsizetype answers = codes.count(105);
        client.PostAction(std::make_unique<TQvQueryAccuAction>(&client));
        return WaitUntil([&] { return codes.count(105) > answers; });
    }

    // Every push the server sent this session so far was handled: a later push is handed
    // on only after them.
    bool PushesHandled(testserver::TestCommServer& server)
    {
        const qsizetype marks = codes.count(132);
        server.pushContactMark(client.UserId.toLongLong());
        return WaitUntil([&] { return codes.count(132) > marks; });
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
        auto delivery = TSendP2pClient::ForDirectory(std::move(a), lookup, client);
        delivery->OnFail = std::move(onFail);
        TSendP2pClient::Start(std::move(delivery));
    }

    TUCGroupBar colleagues;
    TUCGroupBar meetings;
    TModelDirectoryLookup lookup{colleagues.Model(), meetings.Model()};
    QStringList received;                 // plain text "@" source of every 29 routed
    clienttest::TDispatchSession session; // stops before the directory it feeds goes
    TDirectoryLists lists{session.session, &colleagues, &meetings};
    TQvClient& client = session.client;
    TServerDispatcher& dispatcher = session.session.Dispatcher();
    QList<quint8>& codes = session.codes;
};
