// Pushed and accepted changes against the test server: the meeting-leave sequence and the
// vote counts (the unit cases on the directories' models are tests/session/test_pushed_changes.cpp).
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/IdList.h"
#include "mainwindow/ChatWindowForms.h"
#include "p2p_session.h"
#include "session/ActionCallbacks.h"
#include "session/PushedChanges.h"
#include "session/Session.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// --- against the test server ----------------------------------------------------------------------------

constexpr qint64 Demo = 10000001;
// Lisi and Demo are directory user ids used on both the wire and the server. LunchChat is a
// meeting id and Outing is a vote id, both present in DemoCompany's data.
constexpr qint64 Lisi = 10000002;
const QString LunchChat = QStringLiteral("10000001240520100500");
const QString Outing = QStringLiteral("10000001240520101000");

// lisi leaves the multi-person chat of demo: the creator is told "已经主动退群" first,
// then lisi's tree loses the chat, then the change reaches the members; demo's tree then
// lists lisi no more.
TEST(ChangesOverServer, MeetingLeaveSequence)
{
    // Each test points TAVIMO_HOME at a fresh temporary directory so the sessions store nothing
    // outside it. The inner scope ends before qunsetenv, so the sessions and the server are
    // destroyed while the variable is still set.
    QTemporaryDir home;
    qputenv("TAVIMO_HOME", home.path().toUtf8());
    TestCommServer server(DemoCompany());
    ASSERT_TRUE(server.start());
    {
        // Each session gets its own first port, distinct from the ports the other tests use.
        TP2pSession demo(QStringLiteral("demo"), QStringLiteral("127.0.0.1"), 29400);
        TP2pSession lisi(QStringLiteral("lisi"), QStringLiteral("127.0.0.1"), 29450);
        ASSERT_TRUE(demo.SignIn(server.port())) << server.dump().toStdString();
        ASSERT_TRUE(lisi.SignIn(server.port())) << server.dump().toStdString();
        // demoChanged counts every route-26 body demo receives, even one that fails to decode, so
        // the wait below ends on any arrival.
        int demoChanged = 0;
        TSession demoSession(demo.client);
        TChatForms forms;
        TGroupBarModel noRecent;
        // noRecent is an empty model standing in for the recent list; the same forms object serves
        // both sides.
        TPushedChanges demoChanges(demoSession, *demo.colleagues.Model(), *demo.meetings.Model(), noRecent,
                                   nullptr, forms);
        // Route 26 is how demo's tree loses lisi. Each decoded change is applied to demo's meeting
        // model.
        demo.dispatcher.Route(26, [&](const QString& body) {
            ++demoChanged;
            if (const auto change = command::DecodeMeetingChange(body))
                demoChanges.ApplyMeetingChange(*change);
        });

        TSession session(lisi.client);
        TPushedChanges changes(session, *lisi.colleagues.Model(), *lisi.meetings.Model(), noRecent, nullptr,
                               forms);
        TActionCallbacks callbacks(session, changes, *lisi.meetings.Model());
        QStringList order;
        // TapDeliveries intercepts every action lisi's session delivers. It records the command
        // code in delivery order, then still sends the action out through a direct delivery built
        // for the directory.
        session.TapDeliveries([&](std::unique_ptr<TQvAction> a, TQvAction::TActionEvent) {
            order << QString::number(a->CommandCode);
            TSendP2pClient::Start(TSendP2pClient::ForDirectory(std::move(a), lisi.lookup, lisi.client));
        });

        ASSERT_NE(lisi.meetings.FindMemberNode(LunchChat), nullptr);
        ASSERT_NE(demo.meetings.FindMemberNode(LunchChat), nullptr);
        // Events and dumps read from this mark, so the packets of the sign-ins are not counted.
        const qint64 mark = server.mark();
        changes.LeaveMeeting(lisi.meetings.FindMemberNode(LunchChat));
        // Waiting for demo to receive a change proves the pass-on copy arrived. WaitIdle then lets
        // every delivery thread finish before order is read.
        ASSERT_TRUE(WaitUntil([&] { return demoChanged > 0; }, 30000)) << server.dump(mark).toStdString();
        ASSERT_TRUE(TSendP2pClient::WaitIdle(3000));
        // Code 30, which carries the notice to the creator, is handed to a delivery before the 26
        // change.
        EXPECT_EQ(order, QStringList({"30", "26"}));
        EXPECT_EQ(lisi.meetings.FindMemberNode(LunchChat), nullptr);

        // on the wire: the leave request, then the notice to the creator and the pass-on
        // copy (each from its own delivery thread, so in either order)
        ASSERT_TRUE(server.waitFor(isPacketIn(30, Lisi), 30000, mark)) << server.dump(mark).toStdString();
        QStringList sent;
        for (const Event& e : server.events(mark)) {
            // Only lisi's own requests count here; a nonzero header reply marks something other
            // than a new request.
            if (e.kind != EventKind::PacketIn || e.user != Lisi || e.header.reply != 0)
                continue;
            if (e.code == 30) {
                // A 30 is shown as its target list plus its base64, GBK-encoded extension text
                // decoded. For example, a notice to 10000001 appears as "30>10000001,:已经主动退群".
                sent << QStringLiteral("30>") + e.field(QStringLiteral("目标好友id")) + u':' +
                            gbk::decode(
                                QByteArray::fromBase64(e.field(QStringLiteral("扩展内容")).toLatin1()));
            } else if (e.code == 26) {
                sent << QStringLiteral("26>") + e.field(QStringLiteral("目标好友id"));
            }
        }
        ASSERT_EQ(sent.size(), 3) << sent.join(u' ').toStdString() << server.dump(mark).toStdString();
        // The first of the three is the 26 with an empty target field, which is the leave request
        // itself. The other two come from separate delivery threads, so they are only checked with
        // contains.
        EXPECT_EQ(sent[0], QStringLiteral("26>"));
        EXPECT_TRUE(sent.contains(QStringLiteral("30>10000001,:已经主动退群")))
            << sent.join(u' ').toStdString();
        // The pass-on copy goes to every remaining member of the meeting, with lisi left out.
        EXPECT_TRUE(sent.contains(QStringLiteral("26>10000001,10000003,10000004,10000009,")))
            << sent.join(u' ').toStdString();

        TBarNode* chat = demo.meetings.FindMemberNode(LunchChat);
        ASSERT_NE(chat, nullptr);
        const TMeetingData* m = AsMeeting(chat->Data.ItemData);
        ASSERT_NE(m, nullptr);
        // idlist::Contains compares whole ids, so another id that merely contains lisi's digits
        // would not count here.
        EXPECT_FALSE(idlist::Contains(m->IdList, QString::number(Lisi))) << m->IdList.toStdString();
        EXPECT_TRUE(idlist::Contains(m->IdList, QString::number(Demo)));
        // the server applied the leave too
        const CompanyData state = server.snapshot();
        for (const auto& meeting : state.companies.first().meetings) {
            if (meeting.id == LunchChat) {
                EXPECT_FALSE(meeting.members.contains(Lisi));
            }
        }
    }
    qunsetenv("TAVIMO_HOME");
}

// Ballots stored on the server, queried with a result request (44 without choices), counted
// from reply 144 against the vote of the directory.
TEST(ChangesOverServer, VoteCountTable)
{
    QTemporaryDir home;
    qputenv("TAVIMO_HOME", home.path().toUtf8());
    TestCommServer server(DemoCompany());
    ASSERT_TRUE(server.start());
    {
        TP2pSession demo(QStringLiteral("demo"), QStringLiteral("127.0.0.1"), 29500);
        ASSERT_TRUE(demo.SignIn(server.port())) << server.dump().toStdString();
        TVoteTally tally;
        int replies = 0;
        // A 144 body starts with a 20-character, space-padded vote id. The rest is XML whose 投票内容
        // tag holds base64, GBK-encoded ballot content.
        demo.dispatcher.Route(144, [&](const QString& body) {
            TBarNode* node = demo.meetings.FindMemberNode(body.left(20).trimmed());
            // A failing ASSERT here only returns from the lambda. replies is then not incremented,
            // so the WaitUntil below times out and fails the test.
            ASSERT_NE(node, nullptr);
            const QString content = gbk::decode(QByteArray::fromBase64(
                GetXmlTagText(body.mid(20), QStringLiteral("投票内容")).trimmed().toLatin1()));
            // TallyVotes counts the decoded ballots against the vote's choices in the directory;
            // the user id decides OwnVoted.
            tally = TallyVotes(*AsTicket(node->Data.ItemData), content, demo.client.UserId);
            ++replies;
        });
        struct Row {
            QMap<qint64, QStringList> ballots;
            QList<int> counts; // 爬山, 烧烤, 唱歌
            int voted;
            bool own;
        };
        // Row 3 has Demo's own ballot, so own is true. In row 4 the two-choice ballot counts once
        // for each choice. A ballot for an unknown choice adds to no count but still adds to
        // voted, giving 2 voters and counts {1, 0, 1}. Total stays 5 in every row.
        const Row rows[] = {
            {{}, {0, 0, 0}, 0, false},
            {{{Lisi, {"烧烤"}}}, {0, 1, 0}, 1, false},
            {{{Lisi, {"烧烤"}}, {Demo, {"爬山"}}, {10000005, {"烧烤"}}}, {1, 2, 0}, 3, true},
            {{{10000003, {"唱歌", "爬山"}}, {10000004, {"不存在"}}}, {1, 0, 1}, 2, false},
        };
        for (const Row& r : rows) {
            // Before each query, withState replaces the server's stored ballots for Outing with
            // the row's ballots.
            server.withState([&](CompanyData& d) {
                for (auto& v : d.companies.first().votes)
                    if (v.id == Outing)
                        v.ballots = r.ballots;
            });
            auto query = std::make_unique<TQvTicketMeAction>(&demo.client);
            query->TicketName = Outing;
            query->VoterId = Demo;
            // before is taken before posting, so the wait only ends on a reply to this row's query
            // and not on an earlier one.
            const int before = replies;
            demo.client.PostAction(std::move(query));
            ASSERT_TRUE(WaitUntil([&] { return replies > before; })) << server.dump().toStdString();
            EXPECT_EQ(tally.Counts, r.counts);
            EXPECT_EQ(tally.Voted.size(), r.voted);
            EXPECT_EQ(tally.Total, 5);
            EXPECT_EQ(tally.OwnVoted, r.own);
        }
    }
    qunsetenv("TAVIMO_HOME");
}

} // namespace
