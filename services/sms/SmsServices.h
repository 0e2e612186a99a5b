#pragma once
// What the SMS room offers the other subsystems: the single-SMS window for a set of
// recipients, and the wiring of the SMS pipeline to the session.
#include "services/sms/Recipients.h"

class QObject;
class QWidget;
class TForm_sendmobilesms;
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

} // namespace sms
