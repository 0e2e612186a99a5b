/*
 * Parses and rebuilds the protocol's id lists. Split is the one tokenizer every other function
 * goes through, so separators, trimming and the dropping of empty entries behave the same
 * everywhere. Join writes the "id," form that Remove, Append and MemberList return. Every edit
 * compares whole trimmed ids.
 */
#include "core/IdList.h"

#include <QSet>

namespace idlist {

QStringList Split(const QString& list)
{
    QStringList ids;
    QString current;
    // Emits the text gathered since the last separator. A piece of blanks only, as between ",," or
    // after a trailing ",", adds nothing.
    auto flush = [&] {
        const QString id = current.trimmed();
        if (!id.isEmpty())
            ids.append(id);
        current.clear();
    };
    for (const QChar c : list) {
        if (c == u',' || c == u'\r' || c == u'\n')
            flush();
        else
            current.append(c);
    }
    // The last id has no separator after it, so it is flushed here: " 1,2 " gives ["1","2"].
    flush();
    return ids;
}

QStringList SplitUnique(const QString& list)
{
    QStringList ids;
    QSet<QString> seen;
    for (const QString& id : Split(list)) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QString Join(const QStringList& ids)
{
    QString text;
    for (const QString& id : ids)
        text += id + u',';
    return text;
}

bool Contains(const QString& list, const QString& id)
{
    const QString wanted = id.trimmed();
    return !wanted.isEmpty() && Split(list).contains(wanted);
}

QString Remove(const QString& list, const QString& id)
{
    QStringList ids = Split(list);
    ids.removeAll(id.trimmed());
    return Join(ids);
}

QString Append(const QString& list, const QString& added)
{
    QStringList ids = Split(list);
    for (const QString& id : Split(added)) {
        if (!ids.contains(id))
            ids.append(id);
    }
    return Join(ids);
}

QString MemberList(const QString& list, const QString& creator)
{
    const QString c = creator.trimmed();
    QStringList ids = SplitUnique(list);
    if (!c.isEmpty()) {
        ids.removeAll(c);
        // removeAll followed by prepend moves a creator who is already listed to the front: list
        // "5,7,9" with creator "7" gives "7,5,9,".
        ids.prepend(c);
    }
    return Join(ids);
}

bool EmptyOrOnly(const QString& list, const QString& id)
{
    const QStringList ids = SplitUnique(list);
    // An empty id can never equal a split id, so with an empty id this is true only for an empty
    // list.
    return ids.isEmpty() || (ids.size() == 1 && ids.first() == id.trimmed());
}

} // namespace idlist
