#pragma once
// A named address-book group that numbers are put into in bulk: found or created under a
// parent group, then filled through the address-book model (one transaction, bound values),
// so that every view of the address book follows.
#include <QString>
#include <QStringList>

class TAddressBook;

class TQvUserGroup {
public:
    explicit TQvUserGroup(TAddressBook& book) : Database(book) {}

    TAddressBook& Database;
    int GroupId = 0;  // the group found or created by the last Open
    QString Name;     // the name of a group created by the last Open
    int ParentId = 0; // its parent

    // Finds the group of that name under parent, or creates it. True when it was created
    // now; false when it existed (or could not be created: GroupId is then 0, error set).
    bool Open(int parent, const QString& name, QString* error = nullptr);
    // Appends the numbers (each distinct one once) to the group as new customers. Returns
    // the customers added, or -1 with error set (nothing is stored then).
    int ImportMobiles(const QStringList& numbers, QString* error = nullptr);
};
