/*
 * Checks a single-SMS form in a fixed order and returns either the first refusal, as a message and
 * a field to focus, or a passed check with the send kind, the signed text and the numbers grouped
 * by carrier class. BuildSingleSmsJob turns a passed check into a mass-send job whose elements are
 * built from that signed text. SignatureFor and CountedText give the signature text and the text
 * the count caption measures.
 */
#include "services/sms/SingleSms.h"

#include "core/U_Actions.h"

namespace sms {

namespace {

// A refusal sets only Message and Focus, so Kind stays KindNormal and Numbers stays empty; callers
// tell a refusal by a non-empty Message.
TSingleSmsCheck Refuse(const QString& message, TFocus focus = TFocus::None)
{
    TSingleSmsCheck check;
    check.Message = message;
    check.Focus = focus;
    return check;
}

} // namespace

TSingleSmsCheck CheckSingleSms(const TSingleSmsForm& form)
{
    if (form.Offline)
        return Refuse(QStringLiteral("请先上线"));
    // The raw field, separators included, must have at least 10 characters before any number is
    // parsed.
    if (form.Numbers.size() < 10)
        return Refuse(QStringLiteral("请输入需要发送的手机号码"), TFocus::Numbers);
    if (form.Text.isEmpty())
        return Refuse(QStringLiteral("请输入发送内容"), TFocus::Text);
    // Lengths are QString UTF-16 units: voice allows 290, long 240, and any other index 540.
    const qsizetype length = form.Text.size();
    int kind = KindNormal;
    if (form.KindIndex == 1) {
        if (!form.VoiceEnabled)
            return Refuse(QStringLiteral("请先联系管理员开通语音短信"));
        if (length > 290)
            return Refuse(QStringLiteral("内容不能超过290个字"), TFocus::Text);
        kind = KindVoice;
    } else if (form.KindIndex == 2) {
        if (!form.LongEnabled)
            return Refuse(QStringLiteral("请先联系管理员开通超长短信"));
        if (length > 240)
            return Refuse(QStringLiteral("内容不能超过240个字"), TFocus::Text);
        kind = KindLong;
    } else if (length > 540) {
        return Refuse(QStringLiteral("内容不能超过540个字"), TFocus::Text);
    }
    // Only a scheduled send is checked, and a time equal to Now passes.
    if (form.Scheduled && form.At < form.Now)
        return Refuse(QStringLiteral("定时时间不能小于当前时间"));
    if (form.Signed && form.Signature.isEmpty())
        return Refuse(QStringLiteral("请输入签名"), TFocus::Signature);

    TSingleSmsCheck check;
    check.Kind = kind;
    check.Numbers = GroupNumbers(form.Numbers);
    // Every number is checked before it is sent: a wrong entry is named, and a field
    // of short entries alone never becomes an empty job.
    if (!check.Numbers.Refused.isEmpty())
        return Refuse(QStringLiteral("号码不正确: ") + check.Numbers.Refused.join(u','), TFocus::Numbers);
    // A field such as "1234567,89" holds only entries of 7 characters or fewer, which are skipped
    // without being refused, so it ends here with no numbers.
    if (check.Numbers.IsEmpty())
        return Refuse(QStringLiteral("请输入需要发送的手机号码"), TFocus::Numbers);
    check.SendText = form.Text;
    if (form.Signed)
        check.SendText = form.SignatureAfter ? form.Text + form.Signature : form.Signature + form.Text;
    return check;
}

QString SignatureFor(const QString& displayName, bool after)
{
    // For example, the name "Li" gives "/Li" after the text and "Li:" before it.
    return after ? u'/' + displayName : displayName + u':';
}

QString CountedText(const QString& text, bool isSigned, const QString& signature)
{
    // The signature is appended even when it is sent before the text; the length is the same
    // either way, and blanks at both ends are not counted.
    return (isSigned ? text + signature : text).trimmed();
}

std::unique_ptr<TQvMassSendActionExtend> BuildSingleSmsJob(TQvClient* client, const TSingleSmsCheck& check,
                                                           const TPartLengths& lengths, bool scheduled,
                                                           const QDateTime& at)
{
    auto job = std::make_unique<TQvMassSendActionExtend>(client);
    job->SmsType = quint8(check.Kind);
    if (scheduled) {
        job->Scheduled = true;
        job->SendTime = at;
    }
    job->Content = check.SendText;
    // The elements are built from the signed text, so the signature is counted in the part
    // splitting.
    job->Elements = BuildElements(check.Numbers, check.SendText, check.Kind, lengths);
    job->FailText = QStringLiteral("发送短信失败");
    return job;
}

} // namespace sms
