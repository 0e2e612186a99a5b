#pragma once
// The rules of the single-SMS window without the window: the checks of a send in their
// order, the signature, and the job that goes to the server.
#include "services/sms/SmsElement.h"

#include <QDateTime>
#include <QString>
#include <memory>

class TQvClient;
class TQvMassSendActionExtend;

namespace sms {

// What the window holds when the user sends.
struct TSingleSmsForm {
    bool Offline = false;
    QString Numbers;   // the numbers field as typed
    QString Text;      // the message, without signature
    int KindIndex = 0; // 0 普通短信, 1 语音短信, 2 超长短信
    bool VoiceEnabled = false;
    bool LongEnabled = false;
    bool Scheduled = false;
    QDateTime At;
    QDateTime Now;
    bool Signed = false;
    QString Signature;
    bool SignatureAfter = true;
};

enum class TFocus { None, Numbers, Text, Signature };

struct TSingleSmsCheck {
    QString Message; // empty: the send may go
    TFocus Focus = TFocus::None;
    int Kind = KindNormal;
    QString SendText;      // the text with its signature
    TNumberGroups Numbers; // the checked numbers
};

TSingleSmsCheck CheckSingleSms(const TSingleSmsForm& form);

// The signature text for the user's name: "/" + name after the text, name + ":" before it.
QString SignatureFor(const QString& displayName, bool after);
// The text the count caption counts: the message and the signature (when on), trimmed.
QString CountedText(const QString& text, bool isSigned, const QString& signature);

// The job of a checked send: kind, elements per carrier class, content, failure text,
// scheduled time when set.
std::unique_ptr<TQvMassSendActionExtend> BuildSingleSmsJob(TQvClient* client, const TSingleSmsCheck& check,
                                                           const TPartLengths& lengths, bool scheduled,
                                                           const QDateTime& at);

} // namespace sms
