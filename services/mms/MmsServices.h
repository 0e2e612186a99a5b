#pragma once
// What the MMS room offers the main window: the MMS send window.
#include "services/sms/Recipients.h"

class QWidget;

// Opens a new MMS send window for the records given (keys = mobile numbers); mode "0"
// customers, "2" colleagues. Each opening has a window of its own (several may be open, each
// with its recipients). Returns the window shown.
QWidget* OpenMmsWindow(QWidget* owner, const QString& mode, const TRecipientList& recipients);
