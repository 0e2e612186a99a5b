#pragma once
// What the MMS room offers the main window: the MMS send window.
#include "services/sms/Recipients.h"

class QWidget;

// Opens the MMS send window for the records given (keys = mobile numbers); mode "0"
// customers, "2" colleagues. An MMS window already open is focused instead, and keeps its
// own recipients. Returns the window shown, or nullptr when one was focused.
QWidget* OpenMmsWindow(QWidget* owner, const QString& mode, const TRecipientList& recipients);
