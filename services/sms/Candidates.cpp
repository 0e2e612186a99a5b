/*
 * Chooses which address-book customers and colleagues become SMS candidates. Three due tests, for
 * solar birthday within a lead of days, lunar birthday by the calendar's lunar text, and expiry,
 * feed Reminders, which walks the whole address-book tree. Takes filters one number by carrier
 * prefix and expiry date. GroupReceivers and ColleagueGroupReceivers gather the mobile numbers of
 * a group and its subgroups into nested batches. A shared set of numbers already present keeps
 * each number to one batch.
 */
#include "services/sms/Candidates.h"

#include "conversations/ColleagueDirectoryService.h"
#include "core/PhoneNumber.h"
#include "services/addressbook/AddressBookService.h"

namespace candidates {

bool BirthdayDue(const QDate& birthday, const QDate& today, int lead)
{
    // A negative lead or an invalid date is never due.
    if (!birthday.isValid() || !today.isValid() || lead < 0)
        return false;
    // Month and day placed in the leap year 2000.
    const QDate from(2000, today.month(), today.day());
    const QDate day(2000, birthday.month(), birthday.day());
    // Today 30 December and birthday 2 January give daysTo -363; adding 366 gives 3, so the
    // birthday is due when lead is at least 3.
    qint64 ahead = from.daysTo(day);
    if (ahead < 0)
        ahead += 366; // on past the year's end
    return ahead <= lead;
}

bool LunarBirthdayDue(const QString& lunarBirthday, const QDate& today, int lead, const TLunarText& lunarText)
{
    const QString wanted = lunarBirthday.trimmed();
    if (wanted.isEmpty() || !lunarText)
        return false;
    // Checks each day from today through today plus lead, so lead 0 checks today only and a
    // negative lead checks none. A day matches when its lunar text contains the trimmed stored
    // text.
    for (int d = 0; d <= lead; ++d)
        if (lunarText(today.addDays(d)).contains(wanted))
            return true;
    return false;
}

bool Expired(const QDateTime& expireTime, const QDateTime& now)
{
    // An invalid expiry time never counts as expired; a valid one is expired from that moment on.
    return expireTime.isValid() && now >= expireTime;
}

bool Due(TReminderKind kind, const TCustomerUser& customer, const QDateTime& now, int lead,
         const TLunarText& lunarText)
{
    switch (kind) {
    case TReminderKind::Birthday:
        // Birthday uses only the date part of now; Expiry ignores lead.
        return BirthdayDue(customer.Birthday.date(), now.date(), lead);
    case TReminderKind::Expiry:
        return Expired(customer.ExpireTime, now);
    case TReminderKind::LunarBirthday:
        return LunarBirthdayDue(customer.LunarBirthday, now.date(), lead, lunarText);
    }
    // Reached only for a kind outside the listed values.
    return false;
}

bool Takes(TCarrierMode mode, const QString& number, const TCustomerUser* customer, const QDate& today)
{
    // A number is rejected when its first three characters, trimmed, are fewer than three. In
    // Unicom mode either Unicom or Telecom prefixes pass, and Phs takes only numbers starting with
    // 0.
    if (number.left(3).trimmed().size() < 3 || !IsPhoneNumber(number))
        return false;
    switch (mode) {
    case TCarrierMode::All:
        break;
    case TCarrierMode::Mobile:
        if (!InPrefixList(CurrentAccount().PhonePrefixes.Mobile, number))
            return false;
        break;
    case TCarrierMode::Unicom:
        if (!InPrefixList(CurrentAccount().PhonePrefixes.Unicom, number) &&
            !InPrefixList(CurrentAccount().PhonePrefixes.Telecom, number))
            return false;
        break;
    case TCarrierMode::Phs:
        if (!number.startsWith(u'0'))
            return false;
        break;
    }
    // With no customer or no valid expiry the number passes; otherwise the expiry date must be
    // today or later, so a customer expiring today is still taken.
    return !customer || !customer->ExpireTime.isValid() || customer->ExpireTime.date() >= today;
}

std::vector<TReminderRow> Reminders(const TAddressBook& book, TReminderKind kind, const QDateTime& now,
                                    int lead, const TLunarText& lunarText)
{
    std::vector<TReminderRow> rows;
    // Each row carries the caption of the group it was found in, so a customer listed in two
    // groups gives two rows.
    for (int group : book.Subtree(0)) {
        const TAddressGroup* g = book.Group(group);
        if (!g)
            continue;
        for (int recordNo : book.CustomersOf(group))
            if (auto c = book.Customer(recordNo); c && Due(kind, *c, now, lead, lunarText))
                rows.push_back({c, TAddressBook::CaptionOf(g->Name)});
    }
    return rows;
}

namespace {

void CollectGroup(const TAddressBook& book, int group, const QDateTime& now, QSet<QString>& present,
                  TCandidateBatch& batch)
{
    const TAddressGroup* g = book.Group(group);
    if (!g)
        return;
    batch.Caption = TAddressBook::CaptionOf(g->Name);
    for (int recordNo : book.CustomersOf(group)) {
        const auto c = book.Customer(recordNo);
        // Skips mobiles of five characters or fewer, customers whose expiry is before now, and
        // numbers already taken. The parent's customers are collected before descending, so a
        // number in both a parent and a subgroup stays with the parent.
        if (!c || c->Mobile.size() <= 5 || (c->ExpireTime.isValid() && c->ExpireTime < now) ||
            present.contains(c->Mobile))
            continue;
        present.insert(c->Mobile);
        batch.Numbers << c->Mobile;
    }
    for (int sub : book.Subgroups(group))
        CollectGroup(book, sub, now, present, batch.Subgroups.emplace_back());
}

void CollectColleagues(const IColleagueDirectory& colleagues, const QString& group, QSet<QString>& present,
                       TCandidateBatch& batch, int depth)
{
    // Limits recursion to 65 levels, so directory groups that lead back to themselves still end.
    if (depth > 64)
        return;
    const QList<TDirectoryEntry> level = colleagues.Level(group);
    for (const TDirectoryEntry& e : level) {
        if (e.EntryKind != TDirectoryEntry::Member || !e.Record)
            continue;
        const QString& mobile = e.Record->Mobile;
        if (mobile.size() > 5 && !present.contains(mobile)) {
            present.insert(mobile);
            batch.Numbers << mobile;
        }
    }
    // Members are collected before any subgroup, so a level keeps its own numbers ahead of its
    // subgroups.
    for (const TDirectoryEntry& e : level)
        if (e.EntryKind == TDirectoryEntry::Group) {
            TCandidateBatch& sub = batch.Subgroups.emplace_back();
            sub.Caption = e.Caption;
            CollectColleagues(colleagues, e.Key, present, sub, depth + 1);
        }
}

} // namespace

TCandidateBatch GroupReceivers(const TAddressBook& book, int group, const QDateTime& now,
                               QSet<QString> present)
{
    TCandidateBatch batch;
    CollectGroup(book, group, now, present, batch);
    return batch;
}

TCandidateBatch ColleagueGroupReceivers(const IColleagueDirectory& colleagues, const QString& group,
                                        const QString& caption)
{
    TCandidateBatch batch;
    batch.Caption = caption;
    QSet<QString> present;
    CollectColleagues(colleagues, group, present, batch, 0);
    return batch;
}

} // namespace candidates
