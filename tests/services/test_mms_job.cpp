// Sending an MMS: the checks in their order, the parts of a read MMS file, and the kind-75 job
// with its uploads, which carry nothing from outside the resource folder.
#include "core/PhoneNumber.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "services/mms/MmsJob.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Creates the parent folders first, so the tests can write straight into nested paths such as
// mms/资源文件. A failed open stops only this helper, because ASSERT in a void function returns from
// that function and not from the test.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Builds a form that passes every check, and each case below changes one thing in it. The counted
// size is 150: the 100-byte picture plus the 50-byte sound. The text and file parts carry 999,
// which would break any limit used here if they were counted.
mms::TMmsSendForm Valid()
{
    mms::TMmsSendForm f;
    f.Numbers = QStringLiteral("13812345678");
    f.Title = QStringLiteral("周末活动");
    f.Parts = {{100, QStringLiteral("/x/1.jpg"), mms::TMMSRecord::Media},
               {999, QStringLiteral("文字"), mms::TMMSRecord::Text},
               {50, QStringLiteral("/x/a.wav"), mms::TMMSRecord::Sound},
               {999, QStringLiteral("/x/a.mms"), mms::TMMSRecord::File}};
    // The limit equals the counted size, so lowering it to 149 fails by exactly one byte.
    f.Limit = 150;
    f.Now = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    // At equals Now, so the scheduled case that changes nothing else tests the boundary. The case
    // that moves At one second earlier tests the other side.
    f.At = f.Now;
    return f;
}

} // namespace

// Each case expects only the message of the first check that fails. The cases therefore also pin
// the order in which the checks run.
TEST(MmsSend, ChecksInOrder)
{
    // Sets all three carrier prefix lists empty, so the number checks below run against the same
    // prefix state whatever ran before.
    SetCarrierPrefixLists({}, {}, {});
    struct Case {
        const char* name;
        std::function<void(mms::TMmsSendForm&)> change;
        QString message; // empty: passes
        sms::TFocus focus;
    } cases[] = {
        {"valid", [](auto&) {}, {}, sms::TFocus::None},
        {"offline first",
         [](auto& f) {
             // Numbers and parts are emptied as well. Only the offline message is still expected,
             // which shows that the offline check runs before both of them.
             f.Offline = true;
             f.Numbers.clear();
             f.Parts.clear();
         },
         "请先上线", sms::TFocus::None},
        {"nine characters", [](auto& f) { f.Numbers = "138123456"; }, "请输入需要发送的手机号码",
         sms::TFocus::Numbers},
        {"ten characters of no number", [](auto& f) { f.Numbers = "13812345678,abcdefghij"; },
         "号码不正确: abcdefghij", sms::TFocus::Numbers},
        {"short entries alone", [](auto& f) { f.Numbers = "1234567,7654321"; }, "请输入需要发送的手机号码",
         sms::TFocus::Numbers},
        {"one byte over the limit",
         [](auto& f) {
             // At 149 the counted 150 is over. The title is cleared too, yet the size message
             // wins, so size is checked before the title.
             f.Limit = 149;
             f.Title.clear();
         },
         "对不起，您发送的文件超过了149，不允许发送", sms::TFocus::None},
        {"size at the limit, texts and file not counted",
         [](auto& f) { f.Limit = 150; },
         {},
         sms::TFocus::None},
        {"no parts", [](auto& f) { f.Parts.clear(); }, "对不起，请先选择您要发送的彩信", sms::TFocus::None},
        {"blank title", [](auto& f) { f.Title = "  "; }, "输入彩信标题", sms::TFocus::Text},
        {"time in the past",
         [](auto& f) {
             // A scheduled time one second before Now is refused. The next case keeps At equal to
             // Now and passes, so only a strictly earlier time is refused.
             f.Scheduled = true;
             f.At = f.Now.addSecs(-1);
         },
         "对不起，您定时发送的时间小于当前时间", sms::TFocus::None},
        {"time equal to now", [](auto& f) { f.Scheduled = true; }, {}, sms::TFocus::None},
    };
    for (const Case& c : cases) {
        mms::TMmsSendForm form = Valid();
        c.change(form);
        const mms::TMmsSendCheck check = mms::CheckMmsSend(form);
        EXPECT_EQ(check.Message, c.message) << c.name;
        EXPECT_EQ(check.Focus, c.focus) << c.name;
        // The accepted number list is filled only when the check passes and stays empty whenever a
        // message comes back.
        EXPECT_EQ(check.Numbers.isEmpty(), !c.message.isEmpty()) << c.name;
    }
}

TEST(MmsSend, PartsOfAFile)
{
    QTemporaryDir dir;
    const QString resources = dir.filePath(QStringLiteral("mms/资源文件"));
    WriteBytes(QDir(resources).filePath(QStringLiteral("1.jpg")), QByteArray(100, 'p'));
    WriteBytes(QDir(resources).filePath(QStringLiteral("a.wav")), QByteArray(50, 's'));
    // This file exists with 70 bytes, but its extension matches no sound filter. Its size must not
    // show up anywhere.
    WriteBytes(QDir(resources).filePath(QStringLiteral("b.xyz")), QByteArray(70, 's'));
    const QString wav = QDir(resources).filePath(QStringLiteral("a.wav"));
    const QString pic = QDir(resources).filePath(QStringLiteral("1.jpg"));
    // A sound path, then frames of picture, text and seconds. The second frame has no picture.
    const mms::TMms mms{wav, {{pic, QStringLiteral("一\r\n二"), 4}, {QString(), QStringLiteral("三"), 2}}};

    // The filter "*.WAV" still keeps "a.wav", so extensions are matched without regard to case.
    const mms::TParts parts = mms::PartsOf(mms, QStringLiteral("/m/x.mms"), QStringLiteral("*.mid;*.WAV"));
    using R = mms::TMMSRecord;
    // The sound comes first with its size on disk. Each frame then gives Media, Text and Seconds
    // in that order, with the seconds written as text. The file path passed in comes last.
    // Everything except picture and sound has size 0, and a frame without a picture still gets an
    // empty Media entry.
    const mms::TParts expected = {{50, wav, R::Sound},
                                  {100, pic, R::Media},
                                  {0, QStringLiteral("一\r\n二"), R::Text},
                                  {0, QStringLiteral("4"), R::Seconds},
                                  {0, QString(), R::Media},
                                  {0, QStringLiteral("三"), R::Text},
                                  {0, QStringLiteral("2"), R::Seconds},
                                  {0, QStringLiteral("/m/x.mms"), R::File}};
    EXPECT_EQ(parts, expected);
    // 150 = 50 (sound) + 100 (picture). The zero-sized entries add nothing.
    EXPECT_EQ(mms::PartsSize(parts), 150);
    // Two frames: the frame without a picture still counts.
    EXPECT_EQ(mms::FrameCount(parts), 2);
    EXPECT_FALSE(mms::IsVideo(parts));

    // A sound whose extension is not a sound format is dropped.
    const mms::TMms other{QDir(resources).filePath(QStringLiteral("b.xyz")), {}};
    // The rejected sound does not vanish from the list. The first entry is still the Sound slot,
    // now with an empty path and size 0.
    EXPECT_EQ(mms::PartsOf(other, QStringLiteral("/m/x.mms"), QStringLiteral("*.wav")).front(),
              (R{0, QString(), R::Sound}));
    // The upper-case ".3GP" is still taken as video.
    EXPECT_TRUE(mms::IsVideo(mms::VideoParts(QStringLiteral("/v/clip.3GP"))));
}

TEST(MmsSend, JobUploadsOnlyTheResourceFolder)
{
    SetCarrierPrefixLists({}, {}, {});
    QTemporaryDir dir;
    const QDir folder(dir.filePath(QStringLiteral("mms/资源文件")));
    WriteBytes(folder.filePath(QStringLiteral("1.jpg")), QByteArray(100, 'p'));
    WriteBytes(folder.filePath(QStringLiteral("a.wav")), QByteArray(50, 's'));
    // A crafted file: its sound and one picture name files outside the resource folder.
    const QString path = dir.filePath(QStringLiteral("mms/crafted.mms"));
    // Wav and file1 name a path outside the resource folder. file2 names 1.jpg through a
    // Windows-style path; the upload list below shows it resolved to 1.jpg inside the resource
    // folder.
    WriteBytes(path, "[MMS]\r\nWav=/etc/passwd\r\nfile1=/etc/passwd\r\ntext1=a\r\nstay1=2\r\n"
                     "file2=C:\\mms\\资源文件\\1.jpg\r\ntext2=b\r\nstay2=3\r\nFileCount=2\r\n");
    const std::optional<mms::TMms> read = mms::ReadMms(path, folder.path());
    ASSERT_TRUE(read);

    mms::TMmsSendForm form = Valid();
    // Of three entries, the one after ", " is accepted without its space. The seven-character
    // entry is dropped without a message, as the expected list shows.
    form.Numbers = QStringLiteral("13812345678, 07551234567,1234567");
    form.Parts = mms::PartsOf(*read, path, QStringLiteral("*.wav"));
    // A part list handed over by hand still uploads nothing from outside.
    form.Parts.insert(1, {10, QStringLiteral("/etc/passwd"), mms::TMMSRecord::Media});
    const mms::TMmsSendCheck check = mms::CheckMmsSend(form);
    ASSERT_TRUE(check.Message.isEmpty()) << check.Message.toStdString();
    EXPECT_EQ(check.Numbers, (QStringList{"13812345678", "07551234567"}));

    TQvClient client(false);
    QString error;
    // The copy that gets uploaded is named with the user's prefix "1001" in front of the file
    // name, in the same folder as the file.
    const QString copy = dir.filePath(QStringLiteral("mms/1001crafted.mms"));
    {
        auto job = mms::BuildMmsJob(&client, form, check, QStringLiteral("1001"), folder.path(), &error);
        ASSERT_TRUE(job) << error.toStdString();
        EXPECT_EQ(job->SmsType, mms::KindMms);
        // Only the picture inside the resource folder and the prefixed copy are uploaded. Neither
        // outside path is uploaded, and no sound is, because its slot is empty.
        EXPECT_EQ(job->UploadPaths(), (QStringList{folder.filePath(QStringLiteral("1.jpg")), copy}));
        EXPECT_FALSE(job->Scheduled);
        // An unscheduled job carries the fixed time 2000-01-01 00:00 rather than Now.
        EXPECT_EQ(job->SendTime, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
        // The content is the copy's file name followed by "彩信：" and the title.
        EXPECT_EQ(job->Content, u"1001crafted.mms彩信：周末活动");
        EXPECT_EQ(job->FailText, u"发彩信失败");
        // Both numbers go in one submit element, joined by a comma with no space.
        EXPECT_EQ(job->Elements.count(QStringLiteral("<提交短信")), 1);
        EXPECT_TRUE(job->Elements.contains(QStringLiteral("<目标号码>13812345678,07551234567</目标号码>")))
            << job->Elements.toStdString();
        // Inside the elements the content appears GBK-encoded and then base64-encoded.
        EXPECT_TRUE(job->Elements.contains(QString::fromLatin1(gbk::encode(job->Content).toBase64())));

        // The uploaded description names its files by bare names, the outside ones not at all.
        const TIniFile uploaded(copy);
        EXPECT_EQ(uploaded.ReadString(QStringLiteral("MMS"), QStringLiteral("Wav")), QString());
        EXPECT_FALSE(uploaded.ValueExists(QStringLiteral("MMS"), QStringLiteral("file1")));
        EXPECT_EQ(uploaded.ReadString(QStringLiteral("MMS"), QStringLiteral("file2")), u"1.jpg");
        EXPECT_EQ(uploaded.ReadString(QStringLiteral("MMS"), QStringLiteral("text1")), u"a");
        // The request is built here. Even then, nothing of the outside path reaches the request
        // stream.
        job->BuildRequest();
        EXPECT_FALSE(gbk::decode(job->RequestStream).contains(QStringLiteral("passwd")));
    }
    EXPECT_FALSE(QFileInfo::exists(copy)); // the upload copy goes with the job
    // Only the copy is removed; the file that was read stays.
    EXPECT_TRUE(QFileInfo::exists(path));

    // An MMS of no frames and no sound uploads the file alone; a scheduled send carries its time.
    const QString empty = dir.filePath(QStringLiteral("mms/empty.mms"));
    // A description with no sound and no frames. PartsOf still gives it a file part, so the "no
    // parts" check does not fire.
    ASSERT_TRUE(mms::WriteMms({}, empty));
    form.Parts = mms::PartsOf(*mms::ReadMms(empty, folder.path()), empty, QStringLiteral("*.wav"));
    form.Scheduled = true;
    form.At = form.Now.addDays(1);
    auto job =
        mms::BuildMmsJob(&client, form, mms::CheckMmsSend(form), QStringLiteral("1001"), folder.path());
    ASSERT_TRUE(job);
    EXPECT_EQ(job->UploadPaths(), QStringList{dir.filePath(QStringLiteral("mms/1001empty.mms"))});
    EXPECT_TRUE(job->Scheduled);
    // A scheduled job sends at At, here a day after Now.
    EXPECT_EQ(job->SendTime, form.At);

    // A video goes up as a copy under the user's prefix.
    const QString video = dir.filePath(QStringLiteral("clip.3gp"));
    WriteBytes(video, QByteArray(40, 'v'));
    form.Parts = mms::VideoParts(video);
    auto sent =
        mms::BuildMmsJob(&client, form, mms::CheckMmsSend(form), QStringLiteral("1001"), folder.path());
    ASSERT_TRUE(sent);
    // The video copy gets the same prefix but stays in the video's own folder, not in mms.
    const QString videoCopy = dir.filePath(QStringLiteral("1001clip.3gp"));
    EXPECT_EQ(sent->UploadPaths(), QStringList{videoCopy});
    // The copy has the original's 40 bytes.
    EXPECT_EQ(QFileInfo(videoCopy).size(), 40);
    EXPECT_EQ(sent->Content, u"1001clip.3gp彩信：周末活动");
}
