// Direct delivery without a network: id lists as whole ids, the recipient table with its
// skip rules, the server copy for the unreached, the password that never leaves, and the
// sender check of peer packets.
#include "core/IdList.h"
#include "core/ProfileFragment.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Gbk.h"
#include "session/PeerSenderCheck.h"
#include "session/SendP2pClient.h"
#include "session/ServerDispatch.h"

#include <QHash>
#include <QSemaphore>
#include <QStringList>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Each row checks Remove and Contains on the same list and id.
TEST(P2pIdList, WholeIdsNeverTouchEachOther)
{
    struct Row {
        const char* list;
        const char* id;
        const char* removed; // Remove(list, id)
        bool contains;
    };
    // These rows show how lists are handled. "1023,230," keeps both entries for id 23, because
    // only whole ids match. Line-separated lists come back in comma form. In "23,,23,5" both
    // copies of 23 and the empty entry go, leaving "5,". An empty list stays empty and never
    // contains anything.
    const Row rows[] = {
        {"123,23,", "23", "123,", true},
        {"23,123,", "123", "23,", true},
        {"123,", "23", "123,", false},
        {"1023,230,", "23", "1023,230,", false},
        {"23\r\n123\r\n", "23", "123,", true},
        {"23,,23,5", "23", "5,", true},
        {"", "23", "", false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(idlist::Remove(QString::fromLatin1(r.list), QString::fromLatin1(r.id)),
                  QString::fromLatin1(r.removed))
            << r.list << " - " << r.id;
        EXPECT_EQ(idlist::Contains(QString::fromLatin1(r.list), QString::fromLatin1(r.id)), r.contains)
            << r.list << " ? " << r.id;
    }
    // Append accepts a line-separated list, adds only ids not already present and returns comma
    // form: "123," plus 23 and 123 gives "123,23,".
    EXPECT_EQ(idlist::Append(QStringLiteral("123,"), QStringLiteral("23\r\n123\r\n")),
              QStringLiteral("123,23,"));
    // the creator goes in front, once, and a creator 23 leaves a member 123 alone
    EXPECT_EQ(idlist::MemberList(QStringLiteral("123,23,5,23"), QStringLiteral("23")),
              QStringLiteral("23,123,5,"));
    // EmptyOrOnly is true when every non-empty entry, across either separator, equals the id. "17"
    // next to "7" makes it false.
    EXPECT_TRUE(idlist::EmptyOrOnly(QStringLiteral(",7,\r\n7,"), QStringLiteral("7")));
    EXPECT_FALSE(idlist::EmptyOrOnly(QStringLiteral("7,17,"), QStringLiteral("7")));
}

TEST(P2pProfile, PasswordIsStrippedFromEveryFragment)
{
    // Each row holds a fragment, the expected text after WithoutPassword, and whether HasChange
    // still finds a change in what remains.
    struct Row {
        QString fragment, stripped;
        bool change;
    };
    // Every 密码 element is removed, and an unterminated one drops everything to the end. HasChange
    // is false when only the id is left, and true when another element such as a name or 头像序号
    // remains.
    const Row rows[] = {
        {QStringLiteral("<姓名>QQ==</姓名><密码>c2VjcmV0</密码><id>7</id>"),
         QStringLiteral("<姓名>QQ==</姓名><id>7</id>"), true},
        {QStringLiteral("<密码>c2VjcmV0</密码><id>7</id>"), QStringLiteral("<id>7</id>"), false},
        {QStringLiteral("<密码>a</密码><密码>b</密码><id>7</id>"), QStringLiteral("<id>7</id>"), false},
        {QStringLiteral("<id>7</id><密码>unterminated"), QStringLiteral("<id>7</id>"), false},
        {QStringLiteral("<id>7</id><头像序号>0</头像序号>"),
         QStringLiteral("<id>7</id><头像序号>0</头像序号>"), true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(profilefragment::WithoutPassword(r.fragment), r.stripped) << r.fragment.toStdString();
        EXPECT_EQ(profilefragment::HasChange(profilefragment::WithoutPassword(r.fragment)), r.change)
            << r.fragment.toStdString();
    }
}

// A directory of colleagues and a delivery whose links and server queue are recorded.
class P2pTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each entry holds an id with its presence, same-LAN flag, address and port, as
        // TPeerRecipient takes them.
        auto add = [this](const char* id, int status, bool sameLan, const char* ip, int port) {
            directory.insert(QString::fromLatin1(id), TPeerRecipient{QString::fromLatin1(id), status, sameLan,
                                                                     QString::fromLatin1(ip), port});
        };
        add("7", presence::Online, true, "10.1.0.7", 9051); // the user
        add("11", presence::Online, true, "10.1.0.11", 9051);
        add("12", presence::Away, true, "10.1.0.12", 9052);
        add("13", presence::Offline, false, "", 0);
        add("14", presence::Online, true, "10.1.0.14", 9051);    // refuses
        add("15", presence::Online, true, "127.0.0.1", 9051);    // loopback
        add("16", presence::Online, false, "172.16.0.16", 9051); // other gateway
        add("17", presence::Hidden, true, "10.1.0.17", 9051);
        add("18", presence::Mobile, true, "10.1.0.18", 9051);
        add("123", presence::Online, true, "10.1.0.123", 9051);
    }

    // make builds a delivery for sender "7", using the fixture's directory as lookup and a fixed
    // online list. It replaces SendToPeer with a recorder and Post with a collector of server
    // copies, so nothing touches a network or a server.
    std::unique_ptr<TSendP2pClient> make(std::unique_ptr<TQvAction> action)
    {
        auto find = [this](const QString& id) -> std::optional<TPeerRecipient> {
            if (!directory.contains(id))
                return std::nullopt;
            return directory.value(id);
        };
        auto online = [this] {
            QList<TPeerRecipient> list;
            for (const char* id : {"7", "11", "12", "13", "14", "15", "16", "17", "18", "123", "11"})
                list << directory.value(QString::fromLatin1(id)); // 11 sits in two departments
            return list;
        };
        auto d =
            std::make_unique<TSendP2pClient>(std::move(action), client, QStringLiteral("7"), find, online);
        // The recorder stores the last packet per recipient under the fixture mutex. It reports a
        // refusal only for 14, which is how "tried, refused, then through the server" is produced.
        d->SendToPeer = [this](const TQvAction& a, const TPeerRecipient& to) {
            std::lock_guard lock(mutex);
            packets.insert(to.Id, a.PeerPacket);
            return to.Id != QLatin1String("14");
        };
        d->Post = [this](std::unique_ptr<TQvAction> copy) { posted.push_back(std::move(copy)); };
        return d;
    }

    TQvClient client{false};
    QHash<QString, TPeerRecipient> directory;
    std::mutex mutex;
    QHash<QString, QByteArray> packets;
    std::vector<std::unique_ptr<TQvAction>> posted;
};

// chat builds a message from user 7 with a fixed time, RTF content and a plain extension text,
// addressed to the given targets.
std::unique_ptr<TQvSendMessageAction> chat(TQvClient& client, const QString& targets)
{
    auto a = std::make_unique<TQvSendMessageAction>(&client);
    a->SenderId = 7;
    a->SendTime = QDateTime(QDate(2024, 5, 20), QTime(9, 30));
    a->SetContent(QStringLiteral("{\\rtf1 你好}"));
    a->ExtContent = QStringLiteral("你好");
    a->Targets = targets;
    return a;
}

TEST_F(P2pTable, ChatRecipientsByTheSkipRules)
{
    struct Row {
        const char* targets;
        QStringList direct;
        const char* rest; // "" = nothing goes to the server
    };
    // 12 is Away yet still reached directly. 13 is offline, 15 is loopback and 16 is behind
    // another gateway, so none of them is tried and each goes into the server copy. 123 and 13
    // stay distinct ids.
    const Row rows[] = {
        {"11,12,", {"11", "12"}, ""},
        {"11,13,", {"11"}, "13,"},
        {"15,", {}, "15,"},
        {"16,11,", {"11"}, "16,"},
        {"14,", {"14"}, "14,"}, // tried, refused, then through the server
        {"999,", {}, ""},       // not a colleague: nowhere
        {"7,11,", {"11"}, ""},  // the user's own id is skipped
        {"123,13,", {"123"}, "13,"},
        {"11\r\n13\r\n11\r\n", {"11"}, "13,"}, // line list, a doubled id contacted once
    };
    for (const Row& r : rows) {
        // The fixture's records are shared across rows, so they are cleared before each delivery.
        packets.clear();
        posted.clear();
        auto d = make(chat(client, QString::fromLatin1(r.targets)));
        int failures = 0;
        d->OnFail = [&failures](TQvAction*) { ++failures; };
        const TSendP2pClient::TOutcome out = d->Deliver();
        QStringList tried = packets.keys();
        tried.sort();
        QStringList expected = r.direct;
        expected.sort();
        EXPECT_EQ(tried, expected) << r.targets;
        EXPECT_EQ(out.Rest, QString::fromLatin1(r.rest)) << r.targets;
        // A server copy is posted exactly when rest is non-empty. Its targets are rest, and its
        // content is the original RTF.
        ASSERT_EQ(posted.size(), std::strlen(r.rest) ? 1u : 0u) << r.targets;
        if (posted.empty())
            continue;
        auto* copy = dynamic_cast<TQvSendMessageAction*>(posted.front().get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Targets, QString::fromLatin1(r.rest));
        EXPECT_EQ(copy->Content, QStringLiteral("{\\rtf1 你好}")) << r.targets;
        // The copy has a larger Sequence than the original and no OnResponse.
        EXPECT_GT(copy->Sequence, d->Action().Sequence); // a new request of its own
        EXPECT_FALSE(copy->OnResponse);
        ASSERT_TRUE(copy->OnFail); // the chat window learns when the copy is lost
        // Calling the copy's OnFail reaches the handler set on the delivery, so failures becomes
        // 1.
        copy->OnFail(copy);
        EXPECT_EQ(failures, 1);
    }
}

// The profile's recipients come from the online list in its order. 7 (the sender) and 13 (offline)
// are dropped, and the doubled 11 appears once.
TEST_F(P2pTable, ProfileGoesToEveryOnlineColleagueWithoutThePassword)
{
    auto a = std::make_unique<TQvModifySelfAction>(&client);
    a->ProfileElements = QStringLiteral("<姓名>5byg</姓名><密码>c2VjcmV0</密码><id>7</id>");
    auto d = make(std::move(a));
    QStringList ids;
    for (const TPeerRecipient& r : d->Recipients())
        ids << r.Id;
    EXPECT_EQ(ids, QStringList({"11", "12", "14", "15", "16", "17", "18", "123"})); // not 7, not 13, 11 once
    d->Deliver();
    ASSERT_EQ(posted.size(), 1u);
    auto* copy = dynamic_cast<TQvModifySelfAction*>(posted.front().get());
    ASSERT_NE(copy, nullptr);
    // Only the unreached go to the server: 14 refused, while 15 and 16 were not tried. 17 (Hidden)
    // and 18 (Mobile) were reached directly.
    EXPECT_EQ(copy->TargetIds, QStringLiteral("14,15,16,"));
    EXPECT_FALSE(copy->OnFail); // lost profile copies are not reported
    // BuildRequest fills RequestStream. Neither it nor any direct packet contains the password tag
    // once decoded from GBK.
    copy->BuildRequest();
    EXPECT_FALSE(gbk::decode(copy->RequestStream).contains(QStringLiteral("密码")));
    for (const QByteArray& packet : packets)
        EXPECT_FALSE(gbk::decode(packet).contains(QStringLiteral("密码")));
    EXPECT_TRUE(gbk::decode(packets.value("11")).contains(QStringLiteral("<姓名>5byg</姓名>")));
}

TEST_F(P2pTable, MeetingVoteAndPictureCopies)
{
    // a deletion: empty final list -> removed members and the creator; 123 is not 23
    auto meeting = std::make_unique<TQvCreateMeetingAction>(&client);
    // Command 2 with an empty final list is a deletion. 123 is reached directly, so the copy
    // carries only the unreached removed member 16 and then the creator 13.
    meeting->Command = 2;
    meeting->SetCreatorId(13);
    meeting->SetMeetingName(QStringLiteral("m1"));
    meeting->RemovedMembers = QStringLiteral("123,16,");
    auto d = make(std::move(meeting));
    d->Deliver();
    ASSERT_EQ(posted.size(), 1u);
    auto* mc = dynamic_cast<TQvCreateMeetingAction*>(posted.front().get());
    ASSERT_NE(mc, nullptr);
    EXPECT_EQ(mc->TargetIds, QStringLiteral("16,13,"));
    EXPECT_EQ(mc->Command, 2);
    EXPECT_EQ(mc->MeetingName, QStringLiteral("m1"));
    EXPECT_FALSE(mc->OnFail);

    // a vote to participants; all reached: nothing goes to the server
    posted.clear();
    // Voters is line-separated and includes the creator 7. 11 and 12 are both reachable, so no
    // copy is posted.
    auto vote = std::make_unique<TQvCreateTicketAction>(&client);
    vote->CreatorId = 7;
    vote->TicketName = QStringLiteral("v1");
    vote->Voters = QStringLiteral("7\r\n11\r\n12");
    make(std::move(vote))->Deliver();
    EXPECT_TRUE(posted.empty());

    // a picture upload is only ever delivered directly
    posted.clear();
    auto picture = std::make_unique<TQvSendHeadImageAction>(&client);
    // The picture goes to the online list. Rest still names the unreached 14, 15 and 16, but
    // Posted is false and no copy exists.
    const TSendP2pClient::TOutcome out = make(std::move(picture))->Deliver();
    EXPECT_EQ(out.Rest, QStringLiteral("14,15,16,"));
    EXPECT_FALSE(out.Posted);
    EXPECT_TRUE(posted.empty());
}

// Lines sent one after another reach the server in that order, even when the first one waits
// for a silent peer and the second has nobody to try directly.
TEST_F(P2pTable, DeliveriesKeepTheOrderTheyWereStartedIn)
{
    // first's SendToPeer waits up to 300 ms for second's copy and then reports a refusal. That
    // wait would only end early if second's copy were posted before first's.
    QSemaphore secondPosted;
    QStringList order;
    // first targets 14, which it tries directly through the override, and 13, which is offline.
    // Both end in its server copy.
    auto first = make(chat(client, QStringLiteral("14,13,")));
    first->SendToPeer = [&](const TQvAction&, const TPeerRecipient&) {
        // Waits for the second line's copy; it must not come before this one's.
        secondPosted.tryAcquire(1, 300);
        return false;
    };
    first->Post = [&](std::unique_ptr<TQvAction>) {
        std::lock_guard lock(mutex);
        order << QStringLiteral("first");
    };
    auto second = make(chat(client, QStringLiteral("13,")));
    second->Post = [&](std::unique_ptr<TQvAction>) {
        {
            std::lock_guard lock(mutex);
            order << QStringLiteral("second");
        }
        secondPosted.release();
    };
    // Start hands each delivery off and returns; WaitIdle waits until every started delivery has
    // finished.
    TSendP2pClient::Start(std::move(first));
    TSendP2pClient::Start(std::move(second));
    ASSERT_TRUE(TSendP2pClient::WaitIdle(10000));
    std::lock_guard lock(mutex);
    // "first,second" means second's copy was held back until first had posted, even though second
    // had nobody to try directly.
    EXPECT_EQ(order.join(u',').toStdString(), "first,second");
}

// --- the sender check ---------------------------------------------------------------------------

class PeerCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only ids 11 and 123 have a known address; any other id gets no address.
        dispatcher.PeerCheck().SetAddressLookup([](const QString& id) -> std::optional<QString> {
            if (id == QLatin1String("11"))
                return QStringLiteral("10.1.0.11");
            if (id == QLatin1String("123"))
                return QStringLiteral("10.1.0.123");
            return std::nullopt;
        });
        // Each routed code records code@PeerAddress, so seen shows which packets passed the check
        // and from where.
        for (quint8 code : {24, 26, 29, 30, 43})
            dispatcher.Route(code, [this, code](const QString&, const TPacketSource& source) {
                seen << QStringLiteral("%1@%2").arg(code).arg(source.PeerAddress);
            });
    }
    TQvClient client{false};
    TServerDispatcher dispatcher;
    QStringList seen;
};

TEST_F(PeerCheck, ForgedAndSystemSendersAreDropped)
{
    struct Row {
        quint8 code;
        QString body;
        const char* source;
        bool accepted;
    };
    // These rows show when a peer packet passes. A 29 or 24 passes only when its id's known
    // address matches the source, and the IPv4-mapped form also matches. Ids 0, 999 and a missing
    // id are dropped. A 26 is checked against 减少的人员: 123's own address may remove 123 but not 23.
    // A 43 is checked by 创建者id, and an empty source fails.
    const Row rows[] = {
        {29, QStringLiteral("<消息类型>0</消息类型><id>11</id>"), "10.1.0.11", true},
        {29, QStringLiteral("<消息类型>0</消息类型><id>11</id>"), "::ffff:10.1.0.11", true},
        {29, QStringLiteral("<消息类型>0</消息类型><id>11</id>"), "10.1.0.123", false}, // forged
        {29, QStringLiteral("<消息类型>0</消息类型><id>123</id>"), "10.1.0.11", false},
        {29, QStringLiteral("<消息类型>0</消息类型><id>999</id>"), "10.1.0.11", false}, // no colleague
        {29, QStringLiteral("<消息类型>0</消息类型><id>0</id>"), "10.1.0.11", false},   // system
        {29, QStringLiteral("<消息类型>0</消息类型>"), "10.1.0.11", false},
        {29, QStringLiteral("<消息类型>248</消息类型><id>11</id>"), "10.1.0.11", false}, // forced offline
        {29, QStringLiteral("<消息类型>243</消息类型><id>11</id>"), "10.1.0.11", false},
        {30, QStringLiteral("<消息类型>100</消息类型><id>11</id>"), "10.1.0.11", true},
        {24, QStringLiteral("<id>11</id><姓名>QQ==</姓名>"), "10.1.0.11", true},
        {24, QStringLiteral("<id>11</id><姓名>QQ==</姓名>"), "10.9.9.9", false},
        {26, QStringLiteral("<创建者id>5</创建者id><减少的人员>123,</减少的人员>"), "10.1.0.123", true},
        {26, QStringLiteral("<创建者id>5</创建者id><减少的人员>23,</减少的人员>"), "10.1.0.123", false},
        {43, QStringLiteral("<创建者id>11</创建者id><参与投票人员>5,6</参与投票人员>"), "10.1.0.11", true},
        {43, QStringLiteral("<创建者id>11</创建者id>"), "", false},
    };
    for (const Row& r : rows) {
        seen.clear();
        // Each body is wrapped in a root element and marked as coming from a peer at the row's
        // address.
        dispatcher.Dispatch(r.code, QStringLiteral("<root>") + r.body + QStringLiteral("</root>"),
                            TPacketSource{TPacketOrigin::Peer, QString::fromLatin1(r.source)});
        EXPECT_EQ(seen.size(), r.accepted ? 1 : 0)
            << int(r.code) << " " << r.body.toStdString() << " " << r.source;
    }
    // the same bodies from the server pass whatever they say
    seen.clear();
    // Dispatch without a source is treated as coming from the server. It passes without any check,
    // and the handler sees an empty PeerAddress.
    dispatcher.Dispatch(29, QStringLiteral("<root><消息类型>248</消息类型><id>0</id></root>"));
    EXPECT_EQ(seen, QStringList({"29@"}));
}

TEST_F(PeerCheck, WithoutADirectoryEveryPeerIsRefused)
{
    // bare has no address lookup set, so even a well-formed GBK body from 11's address is refused
    // and the route never runs.
    TServerDispatcher bare;
    int routed = 0;
    bare.Route(29, [&routed](const QString&) { ++routed; });
    bare.DispatchPeer(29, gbk::encode(QStringLiteral("<root><id>11</id></root>")),
                      QStringLiteral("10.1.0.11"));
    EXPECT_EQ(routed, 0);
}

} // namespace
