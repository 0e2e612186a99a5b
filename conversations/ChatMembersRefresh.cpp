// Presence changes told to the open chat windows' member lists.
#include "conversations/ConversationServices.h"
#include "conversations/TalkWindow.h"
#include "core/DataModule.h"
#include "platform/WindowMessages.h"

void RefreshChatMembers()
{
    if (!CurrentAccount().Data)
        return;
    const QStringList handles = CurrentAccount().Data->TalkWindowHandles.Items();
    for (const QString& handle : handles)
        if (auto* window = qobject_cast<TTalkWindow*>(WindowOf(HWND(handle.toULongLong()))))
            window->RefreshMembers();
}
