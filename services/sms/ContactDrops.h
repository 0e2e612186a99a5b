#pragma once
// What the sending windows do with contacts dropped from the main window's directory trees:
// the number fields of the single-SMS and MMS windows take mobile numbers, the fax window's
// fax numbers of customers; the workbench takes mobile numbers as receivers.
#include "services/sms/ContactDropService.h"

#include <QDateTime>
#include <QStringList>

class QLineEdit;

namespace sms {

enum class TNumberField { Mobile, Fax };

// Whether a number field takes the drop: mobile fields from either directory, the fax field
// from the address book only.
bool TakesDrop(TNumberField field, const TDraggedContacts& drop);

// The field's text after the drop: "," after a text that does not end in one, then each
// contact's number and ",", and the trailing "," cut. Mobile fields leave out a number the
// text already holds (as part of it, too); a record joins recipients (under its mobile
// number) when its directory is the window's mode ("2" colleagues, "0" customers). The fax
// field takes the customers whose fax number is longer than 3 characters and who are not
// recipients yet, and adds them. Recipients are never held twice.
QString DropOnNumbers(const QString& text, const TDraggedContacts& drop, TNumberField field,
                      const QString& mode, TRecipientList& recipients);

// The mobile numbers the workbench takes as receivers: colleagues' and customers' of at least
// 6 characters, customers only when their expiry is not before now; each once, in order.
QStringList DroppedMobiles(const TDraggedContacts& drop, const QDateTime& now);

// Makes a window's number field take drops of contacts (DropOnNumbers). mode and recipients
// belong to the window and outlive the field (mode may be null: the fax field has none).
void AcceptContactDrops(QLineEdit* field, TNumberField kind, const QString* mode, TRecipientList* recipients);

} // namespace sms
