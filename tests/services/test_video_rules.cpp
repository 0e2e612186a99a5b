// The create window's checks and texts, and what the meeting list shows and allows, without
// windows.
#include "services/video/CreateRules.h"
#include "services/video/MeetingRows.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace video;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 0, 30));

// Valid() builds a form that the tests expect CheckCreate to accept against kNow and the listed
// meeting. It is mode 0, named, for today, 09:10–09:40, with two members under the limit of 10,
// and online. The start is after now + 5 minutes and the end is before the listed meeting at
// 10:00, so each case changes only the field it tests.
TCreateForm Valid()
{
    TCreateForm f;
    f.Mode = 0;
    f.Name = QStringLiteral("周会");
    f.Day = kNow.date();
    f.Start = QTime(9, 10);
    f.End = QTime(9, 40);
    f.MemberCount = 2;
    // Limit is text; a case below shows that text which is no number is read as a limit of 10.
    f.Limit = QStringLiteral("10");
    f.Online = true;
    return f;
}

// Listed builds a meeting row with its times as list text: two-digit year, month and day, then
// hours and minutes. For example, "261214 10:00" is kNow's day at 10:00, which CheckCreate
// compares with the form's day and times.
TVideoMeetingItem Listed(const QString& start, const QString& end)
{
    TVideoMeetingItem item;
    item.ConfId = QStringLiteral("1");
    item.StartText = start;
    item.EndText = end;
    item.Status = 2; // meetings of every status take part
    return item;
}

} // namespace

TEST(VideoCreateRules, ChecksInTheirOrder)
{
    // Every case runs against this single meeting, 10:00–11:00 on kNow's day.
    const QList<TVideoMeetingItem> listed = {
        Listed(QStringLiteral("261214 10:00"), QStringLiteral("261214 11:00"))};
    struct Case {
        const char* what;
        std::function<void(TCreateForm&)> change;
        QDateTime now;
        QString refusal;
    };
    const QString tooEarly = QStringLiteral("请创建5分钟之后的会议");
    // Each case names itself, changes the valid form, gives the clock, and gives the expected
    // refusal, where an empty text means accepted. Among the day cases, today through today + 2
    // pass, while yesterday and today + 3 are refused.
    const Case cases[] = {
        {"valid", [](TCreateForm&) {}, kNow, {}},
        {"members equal to the limit", [](TCreateForm& f) { f.MemberCount = 10; }, kNow, {}},
        {"one member over the limit", [](TCreateForm& f) { f.MemberCount = 11; }, kNow,
         QStringLiteral("视频会议参加人数受限,最大允许10人")},
        {"over the limit in mode 1 too",
         [](TCreateForm& f) {
             // Mode 1 still keeps the member limit, although it skips other checks.
             f.Mode = 1;
             f.MemberCount = 11;
         },
         kNow, QStringLiteral("视频会议参加人数受限,最大允许10人")},
        {"a limit that is no number counts as 10",
         [](TCreateForm& f) {
             // "x" is no number, and the refusal still names 10, so a limit that cannot be read
             // falls back to 10.
             f.Limit = QStringLiteral("x");
             f.MemberCount = 11;
         },
         kNow, QStringLiteral("视频会议参加人数受限,最大允许10人")},
        {"limit checked before the name",
         [](TCreateForm& f) {
             // With both the name missing and 11 members, the member-limit refusal is the one
             // returned, so FocusName stays false.
             f.Name.clear();
             f.MemberCount = 11;
         },
         kNow, QStringLiteral("视频会议参加人数受限,最大允许10人")},
        {"no name", [](TCreateForm& f) { f.Name.clear(); }, kNow, QStringLiteral("请输入会议名称")},
        {"yesterday", [](TCreateForm& f) { f.Day = kNow.date().addDays(-1); }, kNow,
         QStringLiteral("请创建今日之后的会议")},
        {"the day after tomorrow", [](TCreateForm& f) { f.Day = kNow.date().addDays(2); }, kNow, {}},
        {"three days ahead", [](TCreateForm& f) { f.Day = kNow.date().addDays(3); }, kNow,
         QStringLiteral("请创建三日之内的会议")},
        {"start in the minute of now + 5", [](TCreateForm& f) { f.Start = QTime(9, 5); }, kNow, tooEarly},
        {"start one minute later", [](TCreateForm& f) { f.Start = QTime(9, 6); }, kNow, {}},
        // Near midnight a start late today is before now + 5 minutes (tomorrow 00:03).
        {"23:59 against 00:03 tomorrow",
         [](TCreateForm& f) {
             f.Start = QTime(23, 59);
             // The end stays after the start, so only the start check can refuse this case.
             f.End = QTime(23, 59, 59);
         },
         QDateTime(kNow.date(), QTime(23, 58)), tooEarly},
        {"tomorrow 00:01 while it is 23:58",
         [](TCreateForm& f) {
             // At 23:58 now + 5 minutes is 00:03 tomorrow, so tomorrow 00:01 is still too early
             // even though the day check lets tomorrow pass.
             f.Day = kNow.date().addDays(1);
             f.Start = QTime(0, 1);
             f.End = QTime(1, 0);
         },
         QDateTime(kNow.date(), QTime(23, 58)), tooEarly},
        {"end equal to start", [](TCreateForm& f) { f.End = f.Start; }, kNow,
         QStringLiteral("截至时间必须大于开始时间")},
        {"end before start", [](TCreateForm& f) { f.End = QTime(9, 7); }, kNow,
         QStringLiteral("截至时间必须大于开始时间")},
        {"start equal to a listed meeting's end",
         [](TCreateForm& f) {
             // A start at 11:00, equal to the listed end, is a conflict, so the listed span counts
             // as closed at its end.
             f.Start = QTime(11, 0);
             f.End = QTime(12, 0);
         },
         kNow, QStringLiteral("对不起，会议时间有冲突")},
        {"start inside a listed meeting",
         [](TCreateForm& f) {
             // A start of 10:30 lies inside 10:00–11:00.
             f.Start = QTime(10, 30);
             f.End = QTime(12, 0);
         },
         kNow, QStringLiteral("对不起，会议时间有冲突")},
        {"starts before a listed meeting and ends inside it",
         [](TCreateForm& f) {
             // 09:30–10:30 overlaps the listed 10:00–11:00 yet is accepted, because only the new
             // start is tested against listed spans.
             f.Start = QTime(9, 30);
             f.End = QTime(10, 30);
         },
         kNow,
         {}},
        {"same hours on another day",
         [](TCreateForm& f) {
             // Conflicts are found only on the same day: the same hours tomorrow pass.
             f.Day = kNow.date().addDays(1);
             f.Start = QTime(10, 30);
             f.End = QTime(12, 0);
         },
         kNow,
         {}},
        {"mode 1 checks neither name, day nor times",
         [](TCreateForm& f) {
             // Mode 1 skips the name, day and time checks, so this form passes despite an empty
             // name, a past day and an end before its start.
             f.Mode = 1;
             f.Name.clear();
             f.Day = kNow.date().addDays(-5);
             f.End = QTime(8, 0);
         },
         kNow,
         {}},
        {"no members", [](TCreateForm& f) { f.MemberCount = 0; }, kNow,
         QStringLiteral("请选择参加视频会议的人员")},
        {"offline", [](TCreateForm& f) { f.Online = false; }, kNow, QStringLiteral("请先上线")},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh valid form, so no change carries into the next case.
        TCreateForm form = Valid();
        c.change(form);
        const TCheckResult result = CheckCreate(form, c.now, listed);
        EXPECT_EQ(result.Refusal, c.refusal) << c.what;
        // FocusName must be true for the missing-name refusal and false for every other outcome,
        // acceptance included.
        EXPECT_EQ(result.FocusName, c.refusal == QStringLiteral("请输入会议名称")) << c.what;
    }
}

TEST(VideoCreateRules, MemberTextsAndInvitation)
{
    // IdLines ends every id with CRLF, the last one too.
    EXPECT_EQ(IdLines({"10000002", "10000003"}), QStringLiteral("10000002\r\n10000003\r\n"));
    // A number shorter than 10 characters is left out; an invitation needs more than 9.
    const QString numbers = InvitationNumbers({"13810000002", "138100000", "", "13810000003"});
    // The kept numbers are joined with a trailing comma, and both the empty string and the
    // nine-digit one are dropped.
    EXPECT_EQ(numbers, QStringLiteral("13810000002,13810000003,"));
    EXPECT_TRUE(InvitationDue(numbers));
    // When no number qualifies, the result is an empty string rather than a lone comma, and
    // InvitationDue is false for it.
    EXPECT_EQ(InvitationNumbers({"138100000"}), QString());
    EXPECT_FALSE(InvitationDue(InvitationNumbers({"138100000"})));
    // The start is written as two-digit year-month-day and hours:minutes, so 2026-12-15 09:30
    // gives "26-12-15 09:30".
    EXPECT_EQ(InvitationText(QStringLiteral("张三"), QDateTime(QDate(2026, 12, 15), QTime(9, 30)),
                             QStringLiteral("周会")),
              QStringLiteral("主持人：张三邀请您参加26-12-15 09:30会议，会议主题：周会"));
}

TEST(VideoMeetingRows, ColumnsAndButtons)
{
    // Members is a comma-terminated id list whose first id is the host; the ids after it are the
    // invited.
    TVideoMeetingItem own;
    own.Members = QStringLiteral("10000001,10000002,10000003,");
    own.Status = 1;
    TVideoMeetingItem other;
    other.Members = QStringLiteral("10000004,10000001,");
    other.Status = 1;
    // nameOf knows only 10000004, and every other id gets an empty name.
    auto nameOf = [](const QString& id) { return id == u"10000004" ? QStringLiteral("赵六") : QString(); };
    // The user's own meeting shows the name it is given.
    EXPECT_EQ(HostColumn(own, "10000001", "张三", nameOf), QStringLiteral("张三"));
    // For someone else's meeting the passed name "demo" is ignored, and the host's name is looked
    // up from the first id.
    EXPECT_EQ(HostColumn(other, "10000001", "demo", nameOf), QStringLiteral("赵六"));
    other.Members = QStringLiteral("10000099,10000001,");
    // When the host's name comes back empty, the column shows the fetching text instead.
    EXPECT_EQ(HostColumn(other, "10000001", "demo", nameOf), QStringLiteral("正在获取"));
    // "261214 09:30" becomes "26-12-14", two spaces, then the time.
    EXPECT_EQ(TimeColumn(QStringLiteral("261214 09:30")), QStringLiteral("26-12-14  09:30"));
    EXPECT_EQ(StatusColumn(0), QStringLiteral("未召开"));
    EXPECT_EQ(StatusColumn(1), QStringLiteral("召开"));
    EXPECT_EQ(StatusColumn(2), QStringLiteral("已结束"));
    // InvitedIds drops the host, which is the first id, and the empty piece after the final comma.
    EXPECT_EQ(InvitedIds(own.Members), (QStringList{"10000002", "10000003"}));

    struct Case {
        const char* what;
        QString members;
        quint8 status;
        TRowButtons expected;
    };
    // The host gets the first four flags. An invited member gets only the fifth, and only while
    // the status is 1. Anyone else gets none. The last case shows ids are matched whole, so
    // 110000001 is not the user 10000001.
    const Case cases[] = {
        {"host", "10000001,10000002,", 1, {true, true, true, true, false}},
        {"invited, running", "10000004,10000001,", 1, {false, false, false, false, true}},
        {"invited, not started", "10000004,10000001,", 0, {}},
        {"invited, ended", "10000004,10000001,", 2, {}},
        {"not invited", "10000004,10000002,", 1, {}},
        {"an id that only contains the user's", "10000004,110000001,", 1, {}},
    };
    for (const Case& c : cases) {
        TVideoMeetingItem item;
        item.Members = c.members;
        item.Status = c.status;
        EXPECT_EQ(ButtonsFor(item, QStringLiteral("10000001")), c.expected) << c.what;
    }
}

TEST(VideoMeetingRows, Addresses)
{
    // CopyAddress appends joinmeeting.asp with lower-case confid and userid to the base exactly as
    // given.
    EXPECT_EQ(
        CopyAddress(QStringLiteral("http://oa.example/"), QStringLiteral("880001"), QStringLiteral("8001")),
        QStringLiteral("http://oa.example/joinmeeting.asp?confid=880001&userid=8001"));
    // The name holds a blank, a plus and an ampersand followed by a fake parameter, so escaping
    // must keep it one RealName value.
    const QString name = QStringLiteral("张 三+&RealName=x");
    const QUrl join = JoinAddress(QStringLiteral("http://oa.example/"), QStringLiteral("880001"),
                                  QStringLiteral("8001"), name);
    ASSERT_TRUE(join.isValid());
    EXPECT_EQ(join.path(), QStringLiteral("/joinmeeting.asp"));
    const QUrlQuery query(join);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("ConfID"), QUrl::FullyDecoded), QStringLiteral("880001"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("UserID"), QUrl::FullyDecoded), QStringLiteral("8001"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("RealName"), QUrl::FullyDecoded), name);
    // Exactly three items means the "&RealName=x" inside the name did not become a fourth
    // parameter.
    EXPECT_EQ(query.queryItems().size(), 3);
    // The blank in the name must be percent-encoded in the encoded form.
    EXPECT_FALSE(join.toEncoded().contains(' '));
    // A file: base and an empty base both give an invalid QUrl.
    EXPECT_FALSE(JoinAddress(QStringLiteral("file:///etc/"), "1", "8001", name).isValid());
    EXPECT_FALSE(JoinAddress(QString(), "1", "8001", name).isValid());
}
