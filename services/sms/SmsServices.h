#pragma once
// What the SMS room offers the other subsystems: the single-SMS window for a set of
// recipients, and the wiring of the SMS pipeline to the session.
#include "services/sms/Recipients.h"

#include <functional>
#include <memory>

class QDate;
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

// Opens the enterprise-SMS workbench ("企业短信", single instance) with the kind selector at
// kindIndex (0 普通短信, 1 语音短信): an open one is switched and focused. With the outside SMS
// library configured, kind 0 opens a single-SMS window with the signature instead.
QWidget* OpenSmsWorkbench(QWidget* owner, int kindIndex);

// Opens the inbox (收件箱) of the signed-in account, or focuses the open one (nullptr then).
// unreadChanged gets the number of unread rows whenever the window read or deleted rows.
QWidget* OpenInbox(QWidget* owner, std::function<void(int unread)> unreadChanged);

// What the workbench's reminder lists and the contact editors it opens ask of the reminders'
// calendar: the lunar text of a day, the lead days of the birthday lists, the reminder
// settings and the lunar-date picker. The main window implements it and gives it with
// SetReminderCalendar when it wires the subsystems.
class IReminderCalendar {
public:
    virtual ~IReminderCalendar() = default;
    virtual QString LunarText(const QDate& day) const = 0;
    virtual int BirthdayLeadDays() const = 0;
    virtual void OpenSettings(QWidget* owner) const = 0;
    // Opens the calendar as a date picker on the shown date; false when nothing was picked.
    virtual bool PickLunarDate(const QDate& shown, QDate* picked, QString* lunar) const = 0;
};
// Gives the calendar (nullptr: none; the reminder lists then show no lunar dates and look
// no day ahead); the one given before goes.
void SetReminderCalendar(std::unique_ptr<IReminderCalendar> calendar);

namespace sms {

// Numbers sent again from a send result: into the open workbench (kind 普通短信, brought to
// the front), or a new one. Returns the workbench.
QWidget* ResendToWorkbench(const QStringList& numbers);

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
