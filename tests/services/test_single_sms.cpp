// The single-SMS checks in their order, the job they make, and the window around them.
#include "core/PhoneNumber.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/IniFile.h"
#include "services/mms/w_sendmobilemms.h"
#include "services/sms/SingleSms.h"
#include "services/sms/SmsPlugin.h"
#include "services/sms/w_formselectcustomer.h"
#include "services/sms/w_sendmobilesms.h"
#include "tests/support/client/ModalAnswers.h"

#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// This form passes every check: one eleven-digit number, short text, and a send time equal to now.
// Each case below starts from it and changes only what it names.
sms::TSingleSmsForm Valid()
{
    sms::TSingleSmsForm f;
    f.Numbers = QStringLiteral("13812345678");
    f.Text = QStringLiteral("你好");
    f.Now = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    f.At = f.Now;
    return f;
}

} // namespace

// The cases run in order, so each message also shows which check wins when several could fail. All
// runs use empty carrier prefix lists.
TEST(SingleSms, ChecksInOrder)
{
    SetCarrierPrefixLists({}, {}, {});
    struct Case {
        const char* name;
        std::function<void(sms::TSingleSmsForm&)> change;
        QString message;
        sms::TFocus focus;
    } cases[] = {
        {"offline first",
         [](auto& f) {
             f.Offline = true;
             // The numbers are cleared as well, yet the offline message is the one given, so being
             // offline is checked before the numbers.
             f.Numbers.clear();
         },
         "请先上线", sms::TFocus::None},
        {"short field", [](auto& f) { f.Numbers = "138123"; }, "请输入需要发送的手机号码",
         sms::TFocus::Numbers},
        {"no text", [](auto& f) { f.Text.clear(); }, "请输入发送内容", sms::TFocus::Text},
        {"voice off", [](auto& f) { f.KindIndex = 1; }, "请先联系管理员开通语音短信", sms::TFocus::None},
        {"voice 291",
         [](auto& f) {
             f.KindIndex = 1;
             f.VoiceEnabled = true;
             // Voice messages allow 290 characters, so 291 fails with focus on the text.
             f.Text = QString(291, u'a');
         },
         "内容不能超过290个字", sms::TFocus::Text},
        {"long off", [](auto& f) { f.KindIndex = 2; }, "请先联系管理员开通超长短信", sms::TFocus::None},
        {"long 241",
         [](auto& f) {
             f.KindIndex = 2;
             f.LongEnabled = true;
             // Long messages allow 240, and the check after the loop shows that exactly 240
             // passes.
             f.Text = QString(241, u'a');
         },
         "内容不能超过240个字", sms::TFocus::Text},
        {"normal 541", [](auto& f) { f.Text = QString(541, u'a'); }, "内容不能超过540个字",
         sms::TFocus::Text},
        {"signature not counted",
         [](auto& f) {
             // A 540-character text plus a signature passes, so the signature is left out of the
             // 540 limit.
             f.Text = QString(540, u'a');
             f.Signed = true;
             f.Signature = "/张三";
         },
         "", sms::TFocus::None},
        {"past schedule",
         [](auto& f) {
             f.Scheduled = true;
             // A scheduled time one minute before Now is refused, and no field takes focus.
             f.At = f.Now.addSecs(-60);
         },
         "定时时间不能小于当前时间", sms::TFocus::None},
        {"empty signature", [](auto& f) { f.Signed = true; }, "请输入签名", sms::TFocus::Signature},
        {"only short entries", [](auto& f) { f.Numbers = "1234567,7654321"; }, "请输入需要发送的手机号码",
         sms::TFocus::Numbers},
        {"long wrong entry", [](auto& f) { f.Numbers = "13812345678,99999999999"; },
         "号码不正确: 99999999999", sms::TFocus::Numbers},
    };
    // Each case gets its own copy of Valid(), so no change leaks into the next case.
    for (const Case& c : cases) {
        sms::TSingleSmsForm form = Valid();
        c.change(form);
        const sms::TSingleSmsCheck check = sms::CheckSingleSms(form);
        EXPECT_EQ(check.Message, c.message) << c.name;
        EXPECT_EQ(int(check.Focus), int(c.focus)) << c.name;
    }
    sms::TSingleSmsForm ok = Valid();
    ok.KindIndex = 2;
    ok.LongEnabled = true;
    ok.Text = QString(240, u'a');
    // A passing long message reports KindLong as its kind.
    EXPECT_EQ(sms::CheckSingleSms(ok).Kind, sms::KindLong);
}

TEST(SingleSms, SignatureAndJob)
{
    SetCarrierPrefixLists({}, {}, {});
    // With the signature after the text it becomes "/name", and before the text it becomes
    // "name:". Text and signature are counted trimmed, so " hi " with "/张三 " counts as "hi /张三".
    EXPECT_EQ(sms::SignatureFor(QStringLiteral("张三"), true), u"/张三");
    EXPECT_EQ(sms::SignatureFor(QStringLiteral("张三"), false), u"张三:");
    EXPECT_EQ(sms::CountedText(QStringLiteral(" hi "), true, QStringLiteral("/张三 ")), u"hi /张三");

    sms::TSingleSmsForm form = Valid();
    // The seven-digit entry is dropped and the landline number is kept, which leaves 2 numbers.
    // The signature goes before the text.
    form.Numbers = QStringLiteral("13812345678,1234567,07551234567");
    form.Signed = true;
    form.Signature = QStringLiteral("张三:");
    form.SignatureAfter = false;
    const sms::TSingleSmsCheck check = sms::CheckSingleSms(form);
    ASSERT_TRUE(check.Message.isEmpty());
    EXPECT_EQ(check.SendText, u"张三:你好");
    EXPECT_EQ(check.Numbers.Count(), 2);

    TQvClient client(false);
    const QDateTime at(QDate(2026, 12, 2), QTime(9, 30));
    // The job has type 101, takes its scheduled flag and time from the arguments, and holds one
    // "<提交短信" element per number.
    auto job = sms::BuildSingleSmsJob(&client, check, {}, true, at);
    EXPECT_EQ(job->SmsType, 101);
    EXPECT_TRUE(job->Scheduled);
    EXPECT_EQ(job->SendTime, at);
    EXPECT_EQ(job->Content, u"张三:你好");
    EXPECT_EQ(job->FailText, u"发送短信失败");
    EXPECT_EQ(job->Elements.count(QStringLiteral("<提交短信")), 2);
    EXPECT_FALSE(sms::BuildSingleSmsJob(&client, check, {}, false, at)->Scheduled);
}

TEST(SingleSms, PickedRecipientsFillTheNumbersOnceAndNoSessionIsOffline)
{
    // Two address-book records under one number, a colleague, one number too short.
    auto customer = [](const char* mobile) {
        auto c = std::make_shared<TCustomerUser>();
        c->Mobile = QString::fromLatin1(mobile);
        return TItemData(c);
    };
    auto colleague = std::make_shared<TFriendUser>();
    colleague->Mobile = QStringLiteral("13900000002");
    // The picker's choice, confirmed.
    clienttest::TModalAnswers answers([&](QWidget* window) {
        auto* picker = qobject_cast<TForm_selectcustomer*>(window);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->Mode, QStringLiteral("0"));
        ASSERT_NE(picker->Recipients, nullptr);
        *picker->Recipients = {{QStringLiteral("13900000001"), customer("13900000001")},
                               {QStringLiteral("13900000001"), customer("13900000001")},
                               {QStringLiteral("13900000002"), TItemData(colleague)},
                               {QStringLiteral("12345678"), customer("12345678")}};
        picker->Confirmed = true;
        picker->accept();
    });
    QStringList shown;
    TSkinMessage::SetResponder([&shown](TMessageKind, const QString& text) {
        shown << text;
        return mrOk;
    });
    {
        // The window lives in its own block, so it is destroyed before the message responder is
        // cleared.
        TForm_sendmobilesms window(nullptr);
        window.Mode = QStringLiteral("0");
        window.SpeedButton1Click();
        EXPECT_EQ(window.Edit1->text(), QStringLiteral("13900000001,13900000002"));
        window.memo1->setPlainText(QStringLiteral("你好"));
        window.OkBtnClick(); // no session to post through
        EXPECT_EQ(shown, QStringList{QStringLiteral("请先上线")});
    }
    TSkinMessage::SetResponder(nullptr);
    EXPECT_EQ(answers.Count(), 1);
}

// The SMS and MMS windows' schedule dates read as the rest of the client writes dates, also
// once "定时时间" is ticked.
TEST(SingleSms, ScheduleDateReadsInTheClientsForm)
{
    // A manual clock pins today to a known date. The date fields must read "yyyy-MM-dd" both
    // before and after the schedule box is ticked.
    TManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    SetAppClock(&clock);
    {
        TForm_sendmobilesms sms(nullptr);
        TForm_sendmobilemms mms(nullptr);
        for (QWidget* window : {static_cast<QWidget*>(&sms), static_cast<QWidget*>(&mms)}) {
            auto* date = window->findChild<QDateEdit*>(QStringLiteral("AtDate"));
            auto* enable = window->findChild<QCheckBox*>(QStringLiteral("AtTimeEnable"));
            ASSERT_TRUE(date && enable);
            EXPECT_EQ(date->text(), QStringLiteral("2026-12-15"));
            enable->click();
            EXPECT_EQ(date->text(), QStringLiteral("2026-12-15"));
        }
    }
    // The clock is reset only after both windows are gone, since it lives on the stack.
    SetAppClock(nullptr);
}

TEST(SmsPlugin, OffUnlessConfiguredOutsideTheAddinFolder)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Im.ini"));
    const QString addins = dir.filePath(QStringLiteral("Addins"));
    QDir().mkpath(addins);
    // No library is returned when none is named, when the path lies in the add-in folder (also via
    // ".."), or when the path is relative. Only an absolute path outside that folder comes back.
    EXPECT_TRUE(sms::ConfiguredPluginLibrary(ini, addins).isEmpty()); // nothing named
    TIniFile file(ini);
    file.WriteString(QStringLiteral("SmsPlugin"), QStringLiteral("Library"),
                     addins + QStringLiteral("/smssend.so"));
    EXPECT_TRUE(sms::ConfiguredPluginLibrary(ini, addins).isEmpty());
    file.WriteString(QStringLiteral("SmsPlugin"), QStringLiteral("Library"),
                     addins + QStringLiteral("/../Addins/x.so"));
    EXPECT_TRUE(sms::ConfiguredPluginLibrary(ini, addins).isEmpty());
    file.WriteString(QStringLiteral("SmsPlugin"), QStringLiteral("Library"), QStringLiteral("smssend.so"));
    EXPECT_TRUE(sms::ConfiguredPluginLibrary(ini, addins).isEmpty()); // relative
    const QString outside = dir.filePath(QStringLiteral("lib/smssend.so"));
    file.WriteString(QStringLiteral("SmsPlugin"), QStringLiteral("Library"), outside);
    EXPECT_EQ(sms::ConfiguredPluginLibrary(ini, addins), outside);
    // A library file that does not exist gives NotLoaded.
    EXPECT_EQ(sms::SendThroughPlugin(dir.filePath(QStringLiteral("none.so")), {}, {}, {}, {}),
              sms::TPluginResult::NotLoaded);
}

TEST(SmsJob, UploadNameStaysOneAttribute)
{
    // A file the user picked whose name holds a quote and markup: the name is escaped.
    QTemporaryDir dir;
    // The file name holds a quote and markup characters.
    const QString path = dir.filePath(QStringLiteral("a\"><x>b.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    TQvClient client(false);
    TQvMassSendActionExtend job(&client);
    job.AddUploadFile(path);
    job.BuildRequest();
    // The request is read back from GBK. The name must appear with &quot;, &gt; and &lt; inside
    // one attribute, and no raw "<x>" element may appear anywhere.
    const QString body = gbk::decode(job.RequestStream);
    EXPECT_TRUE(body.contains(QStringLiteral("<文件 名称=\"a&quot;&gt;&lt;x&gt;b.txt\">")))
        << body.toStdString();
    EXPECT_FALSE(body.contains(QStringLiteral("<x>")));
}
