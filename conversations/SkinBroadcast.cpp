// The skin colour change told to the open chat windows.
#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "platform/TalkMessages.h"

void BroadcastSkinChanged(const QString& colour)
{
    if (!CurrentAccount().Data)
        return;
    // A window may close while it handles the message: walk a copy of the list.
    const QStringList handles = CurrentAccount().Data->TalkWindowHandles.Items();
    for (const QString& handle : handles)
        SendTextMessage(HWND(handle.toULongLong()), WM_SKIN_CHANGED, colour);
}
