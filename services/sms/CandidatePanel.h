#pragma once
// The SMS workbench's left side: three sources of receivers (the address-book groups, the
// colleague groups, the reminder kinds), a candidate list for the chosen group or kind, and
// the address book's group menu. Every list is filled on the main thread from the models'
// memory; the panel hands the numbers the user adds to the workbench.
#include "services/sms/Candidates.h"
#include "services/sms/SmsServices.h"

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;
class IColleagueDirectory;
class TAddressBook;

// What the panel reads. Current() gives the process's: the signed-in account's address
// book, the colleague directory and the reminder calendar the main window installed.
struct TCandidateSources {
    TAddressBook* Book = nullptr;
    const IColleagueDirectory* Colleagues = nullptr;
    TLunarText LunarText;                  // the lunar date text of a day
    std::function<int()> BirthdayLeadDays; // days the birthday lists look ahead
    std::function<void(QWidget* owner)> OpenReminderSettings;

    static TCandidateSources Current();
};

// Numbers to add to the receivers; with a caption they form one batch of that name.
using TAddReceivers = std::function<void(const QStringList& numbers, const QString& caption)>;

// Makes the panel (a plain widget the workbench lays out on its left side).
QWidget* CreateCandidatePanel(QWidget* parent, TCandidateSources sources, TAddReceivers addReceivers);

// A drag that started on a candidate panel's tree and is dropped on the receivers: the dragged
// group with its subgroups, or every row of the reminder list, is added as the panel's buttons
// add it. IsCandidateDrag tells whether a drag's source is such a tree.
bool IsCandidateDrag(const QObject* dragSource);
void DropCandidates(const QObject* dragSource);
