#pragma once
// The recipients a sending window holds: a key (mobile number, fax number or colleague id)
// and the directory record behind it, which belongs to the main window's directories.
#include "core/ContactRecords.h"

#include <QList>
#include <QString>

struct TRecipient {
    QString Key;
    TItemData Record;
};
using TRecipientList = QList<TRecipient>;

// The mobile number of a colleague or customer record (empty for other records).
inline QString MobileOf(const TItemData& record)
{
    if (const TFriendUser* f = ItemRecord<TFriendUser>(record))
        return f->Mobile;
    if (const TCustomerUser* c = ItemRecord<TCustomerUser>(record))
        return c->Mobile;
    return {};
}

// The recipients' mobile numbers for a number field: each once (two address-book records may
// share one), in order, leaving out numbers too short to be mobile.
inline QStringList MobileNumbersOf(const TRecipientList& recipients)
{
    QStringList numbers;
    for (const TRecipient& r : recipients) {
        const QString mobile = MobileOf(r.Record);
        if (mobile.size() > 8 && !numbers.contains(mobile))
            numbers << mobile;
    }
    return numbers;
}
