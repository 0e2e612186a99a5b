#pragma once
// What the fax room offers the other subsystems: the send window ("发送传真") for a set of
// recipients, and the address book's entries for customers.
#include "services/sms/Recipients.h"

#include <QList>
#include <memory>

class QWidget;

// The send window: an open one gets the focus (nullptr is returned); otherwise a new window
// with these recipients (key = fax number).
QWidget* OpenSendFax(QWidget* owner, const TRecipientList& recipients = {});

// The address book's "发送传真": an open window gets the focus; one customer (single)
// without a fax number gets "无传真号码"; otherwise a new window with every customer that
// has a fax number.
QWidget* OpenSendFaxToCustomers(QWidget* owner, const QList<std::shared_ptr<TCustomerUser>>& customers,
                                bool single);
