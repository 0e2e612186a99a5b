/*
 * Looks up a group by its column-cut name under a parent or has the address book create it, then
 * hands bulk number imports to the book, reporting failure through the optional error text.
 */
#include "services/sms/UserGroup.h"

#include "services/addressbook/AddressBookService.h"

bool TQvUserGroup::Open(int parent, const QString& name, QString* error)
{
    // Matching uses the cut name, as stored, so a longer name finds the group it was cut down to.
    const QString stored = TAddressBook::CutToColumn(name, TAddressBook::GroupNameBytes);
    for (int id : Database.Subgroups(parent))
        if (const TAddressGroup* g = Database.Group(id); g && g->Name == stored) {
            GroupId = id;
            return false;
        }
    const TAddressResult r = Database.AddGroup(parent, name);
    if (!r.ok) {
        GroupId = 0;
        if (error)
            *error = r.message;
        return false;
    }
    GroupId = r.id;
    Name = stored;
    ParentId = parent;
    return true;
}

int TQvUserGroup::ImportMobiles(const QStringList& numbers, QString* error)
{
    const TAddressResult r = Database.ImportMobiles(GroupId, numbers);
    if (!r.ok) {
        if (error)
            *error = r.message;
        return -1;
    }
    return r.id;
}
