#pragma once
// Contacts dragged out of the main window's directory trees (colleagues, address book) onto
// the sending windows. The main window tells which contacts a drag carries; the number fields
// of the single-SMS, MMS and fax windows and the workbench's receivers take them.
#include "services/sms/Recipients.h"

#include <QList>
#include <memory>

class QMimeData;

// What a drag from a directory tree carries: the directory and the contacts selected there,
// groups expanded to their members, each record once.
struct TDraggedContacts {
    enum TDirectory { None, Colleagues, Customers };
    TDirectory Directory = None;
    QList<TItemData> Records;
};
// Who tells what a drag carries: the main window implements it over its directory trees
// and gives it with SetContactDragSource when it wires the subsystems.
class IContactDragSource {
public:
    virtual ~IContactDragSource() = default;
    // The contacts a drag carries; Directory None for a drag that did not start there.
    virtual TDraggedContacts Read(const QMimeData& mime) const = 0;
};

// Gives the source (nullptr: no drag carries contacts); the one given before goes.
void SetContactDragSource(std::unique_ptr<IContactDragSource> source);
// The contacts a drag carries; Directory None for any other drag.
TDraggedContacts DraggedContacts(const QMimeData* mime);
