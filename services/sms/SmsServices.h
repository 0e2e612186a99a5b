#pragma once
// What the SMS room offers the other subsystems: the single-SMS window for a set of
// recipients, and the wiring of the SMS pipeline to the session.
#include "services/sms/Recipients.h"

#include <memory>

class QDateTime;
class QObject;
class QWidget;
class TForm_sendmobilesms;
class TQvAction;
class TQvClient;
class TQvMassSendActionExtend;
class TSession;

// Opens a new single-SMS window for the records given (keys = mobile numbers); mode "0"
// customers, "2" colleagues. sign ticks "个性签名"; kindIndex selects the kind.
TForm_sendmobilesms* OpenSendSms(QWidget* owner, const QString& mode, const TRecipientList& recipients,
                                 bool sign, int kindIndex = 0);

// Colleagues' entries (anything with a Data record): each colleague keyed by its mobile number.
template <class Entries> TRecipientList ColleagueRecipients(const Entries& entries)
{
    TRecipientList recipients;
    for (const auto& entry : entries)
        if (const TFriendUser* colleague = ItemRecord<TFriendUser>(entry.Data))
            recipients << TRecipient{colleague->Mobile, entry.Data};
    return recipients;
}

namespace sms {

// Jobs of the sending windows post through the session; its answers 106 are logged in
// 发送明细表 and shown in send-result windows. context bounds the connections.
void WireSession(TSession& session, QObject* context);

// Posts a job through the wired session: its answers are logged and shown like every
// send's, its failure is said. False (nothing posted) while no session is wired.
bool PostJob(std::unique_ptr<TQvAction> action);

// A scheduled normal SMS to one number, content whole (the reminders' SMS); nullptr when
// the number is not a phone or fixed-line number.
std::unique_ptr<TQvMassSendActionExtend> ScheduledSms(TQvClient* client, const QString& number,
                                                      const QString& content, const QDateTime& at);

} // namespace sms
