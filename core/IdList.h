#pragma once
// Lists of user ids as the protocol carries them: ids separated by "," or by line
// breaks, most often each followed by ",". Every edit works on whole ids, never on
// substrings, so id 23 and id 123 never touch each other.
#include <QString>
#include <QStringList>

namespace idlist {

// The non-empty ids of a list (separators: ",", CR, LF; blanks around an id dropped),
// in order, duplicates kept.
QStringList Split(const QString& list);
// The same without duplicates (first occurrence kept).
QStringList SplitUnique(const QString& list);
// Each id followed by ",": the form member lists are stored and sent in.
QString Join(const QStringList& ids);
bool Contains(const QString& list, const QString& id);
// The list without every occurrence of id, in the "id," form.
QString Remove(const QString& list, const QString& id);
// The list with the ids of added appended (those not yet in it), in the "id," form.
QString Append(const QString& list, const QString& added);
// A meeting's member list: the creator first, then the ids of list without the creator.
QString MemberList(const QString& list, const QString& creator);
// True when the list holds no id, or only the given one.
bool EmptyOrOnly(const QString& list, const QString& id);

} // namespace idlist
