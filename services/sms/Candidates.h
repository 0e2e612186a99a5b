#pragma once
// The rules behind the workbench's candidate lists: which customers the reminder kinds list
// (birthday window, lunar birthday, expiry), which ticked numbers a carrier mode takes, which
// members of a group (and its subgroups) are added to the receivers. No widgets.
#include "core/ContactRecords.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class IColleagueDirectory;
class TAddressBook;

enum class TReminderKind { Birthday, Expiry, LunarBirthday };
// Every carrier, China Mobile, China Unicom and Telecom, PHS (fixed-line numbers).
enum class TCarrierMode { All, Mobile, Unicom, Phs };

using TLunarText = std::function<QString(const QDate& date)>;

namespace candidates {

// The birthday's month and day fall within today and the `lead` days after it (both ends
// included), counted in a leap year so that 29 February has its place; the window runs on
// past 31 December into January.
bool BirthdayDue(const QDate& birthday, const QDate& today, int lead);
// The lunar birthday text occurs in the lunar date text of today or one of the `lead` days
// after it (none when lead is negative or the text is empty).
bool LunarBirthdayDue(const QString& lunarBirthday, const QDate& today, int lead,
                      const TLunarText& lunarText);
// Now is at or past the expiry time.
bool Expired(const QDateTime& expireTime, const QDateTime& now);
bool Due(TReminderKind kind, const TCustomerUser& customer, const QDateTime& now, int lead,
         const TLunarText& lunarText);

// A ticked candidate is taken by the mode: a valid number of the carrier, of a customer
// whose expiry is not before today (a colleague, without record, always qualifies).
bool Takes(TCarrierMode mode, const QString& number, const TCustomerUser* customer, const QDate& today);

// One reminder row: the customer and the caption of its group.
struct TReminderRow {
    std::shared_ptr<TCustomerUser> Customer;
    QString Group;
};
// The customers of every group of the book (groups parents first, members in order) that
// the kind lists.
std::vector<TReminderRow> Reminders(const TAddressBook& book, TReminderKind kind, const QDateTime& now,
                                    int lead, const TLunarText& lunarText);

// Numbers the panel hands the receivers, under a caption node: a list's batch (Counted)
// reads "caption(n)" with n the numbers added; a group's batch reads its caption alone and
// holds its subgroups' batches below its members, nested like the groups.
struct TCandidateBatch {
    QString Caption;
    QStringList Numbers;
    bool Counted = false;
    std::vector<TCandidateBatch> Subgroups;
};
// Receivers of an address-book group and, depth first, of its subgroups: the mobile numbers
// of its members that have not expired and are longer than five characters, each number
// once and none of `present`.
TCandidateBatch GroupReceivers(const TAddressBook& book, int group, const QDateTime& now,
                               QSet<QString> present = {});
// Receivers of a colleague group and of its subgroups: its members' mobile numbers longer
// than five characters, each once.
TCandidateBatch ColleagueGroupReceivers(const IColleagueDirectory& colleagues, const QString& group,
                                        const QString& caption);

} // namespace candidates
