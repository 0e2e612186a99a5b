#pragma once
// The member list of a conversation window: one entry per colleague, the colleague's
// 64-bit id as decimal text with the colleague record of the directory. The records
// belong to the directory; a window only shares them.
#include "core/ContactRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

struct TTalkMember {
    QString Id;
    std::shared_ptr<TFriendUser> Record; // may be empty (the directory did not know the id)
};

class TTalkMemberList : public QList<TTalkMember> {
public:
    // Adds the member unless its id is listed; true when added.
    bool AddMember(const QString& id, std::shared_ptr<TFriendUser> record = {});
    // Removes the member with this id; true when one was listed.
    bool RemoveMember(const QString& id);
    int IndexOfId(const QString& id) const;
    bool ContainsId(const QString& id) const { return IndexOfId(id) >= 0; }
    QStringList Ids() const;
};

// Name shown for a member: the record's name, or the id when there is no record.
QString MemberName(const TTalkMember& member);
// Presence of a member: the record's status, -1 without a record.
int MemberStatus(const TTalkMember& member);
// Online for the member lists: a known status that is neither offline (1) nor hidden (2).
bool MemberOnline(const TTalkMember& member);
// Contact lines of a member's card: mobile, phone, e-mail, fax (empty without a record).
struct TMemberContact {
    QString Mobile, Phone, Email, Fax, GroupName;
};
TMemberContact MemberContact(const TTalkMember& member);
// Line of the member list: name and, for a member with a record, its department.
QString MemberListText(const TTalkMember& member);
