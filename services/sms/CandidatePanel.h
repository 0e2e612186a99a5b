#pragma once
// The SMS workbench's left side: three sources of receivers (the address-book groups, the
// colleague groups, the reminder kinds), a candidate list for the chosen group or kind, and
// the address book's group menu. Every list is filled on the main thread from the models'
// memory; the panel hands the numbers the user adds to the workbench.
#include "services/addressbook/AddressBookService.h"
#include "services/sms/Candidates.h"
#include "services/sms/SmsServices.h"

#include <QString>
#include <QStringList>
#include <functional>

class QMimeData;
class QWidget;
class IColleagueDirectory;
class TAddressBook;

// What the panel reads. Current() gives the process's: the signed-in account's address
// book, the colleague directory and the calendar hooks the main window installed.
struct TCandidateSources {
    TAddressBook* Book = nullptr;
    const IColleagueDirectory* Colleagues = nullptr;
    TLunarText LunarText;                  // the lunar date text of a day
    std::function<int()> BirthdayLeadDays; // days the birthday lists look ahead
    std::function<void(QWidget* owner)> OpenReminderSettings;
    // The contact editor's lunar-date picker (the main window's calendar).
    std::function<bool(const QDate& shown, QDate* picked, QString* lunar)> PickLunarDate;

    // What the contact editors the panel opens are given.
    TMobileEditorHooks EditorHooks() const { return {LunarText, PickLunarDate}; }
    static TCandidateSources Current();
};

// Numbers to add to the receivers, one batch (with its subgroups' batches) at a time.
using TAddReceivers = std::function<void(const candidates::TCandidateBatch& batch)>;

// The data format of a drag out of the panel's trees and candidate list: the handle of the
// tree it started on.
inline constexpr const char* CandidateMimeType = "application/x-tavimo-candidates";
