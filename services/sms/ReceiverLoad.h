#pragma once
// A whole new receiver list made from outside text (a numbers file, free-format files, the
// clipboard, a one-to-one file or rows): the receivers, each once, and the tree's root nodes.
// Plain work on its own data, so the workbench runs it on a worker and swaps the result in.
#include "services/sms/ReceiverTree.h"
#include "services/sms/Receivers.h"

namespace sms {

struct TReceiverLoad {
    bool Replace = false; // something was read: the receivers are to be replaced
    QStringList Errors;   // messages to show, one per file that could not be read
    TReceivers Receivers;
    TReceiverNodes Nodes;
    bool OneToOne = false; // the receivers carry their own contents
};

// Checked numbers (repeats dropped), a root node each.
TReceiverLoad LoadNumbers(QStringList numbers);
// Numbers with their contents (double quotes turned into single ones); one-to-one when any.
TReceiverLoad LoadPairs(const QList<TNumberContent>& rows);

// The valid lines of a numbers file.
TReceiverLoad ReadNumberFile(const QString& path, const tables::TLimits& limits = ReceiverFileLimits());
// The numbers found in each file's text longer than 10 characters; the last such file wins.
// When it has none, the receivers stay as they are and the user is told.
TReceiverLoad ReadFreeFiles(const QStringList& paths, const tables::TLimits& limits = ReceiverFileLimits());
// The numbers found in a text (the clipboard).
TReceiverLoad ScanText(const QString& text);
// The number and content lines of a one-to-one file.
TReceiverLoad ReadOneToOneFile(const QString& path, const tables::TLimits& limits = ReceiverFileLimits());

} // namespace sms
