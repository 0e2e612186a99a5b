#pragma once
// What the conversations subsystem offers the other subsystems. They reach its windows
// only through these calls.
#include "conversations/NotAvailable.h"

class QString;
class QWidget;

// Makes the one emoticon picker every chat window shares, owned by owner, unless it
// exists already.
void CreateEmoticonPicker(QWidget* owner);

// Tells every open chat window that the skin colour changed (WM_SKIN_CHANGED with the
// colour's name), synchronously.
void BroadcastSkinChanged(const QString& colour);
