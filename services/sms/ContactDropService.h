#pragma once
// Contacts dragged out of the main window's directory trees (colleagues, address book) onto
// the sending windows. The main window tells which contacts a drag carries; the number fields
// of the single-SMS, MMS and fax windows and the workbench's receivers take them.
#include "services/sms/Recipients.h"

#include <QList>
#include <functional>

class QMimeData;

// What a drag from a directory tree carries: the directory and the contacts selected there,
// groups expanded to their members, each record once.
struct TDraggedContacts {
    enum TDirectory { None, Colleagues, Customers };
    TDirectory Directory = None;
    QList<TItemData> Records;
};
using TContactDragReader = std::function<TDraggedContacts(const QMimeData* mime)>;

// Installs the main window's reader (an empty one: no drag carries contacts).
void SetContactDragReader(TContactDragReader reader);
// The contacts a drag carries; Directory None for any other drag.
TDraggedContacts DraggedContacts(const QMimeData* mime);
