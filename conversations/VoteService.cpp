#include "conversations/VoteService.h"

#include "conversations/w_createticket.h"
#include "platform/ui/ToolWindow.h"

TVoteHooks& VoteHooks()
{
    static TVoteHooks hooks;
    return hooks;
}

void OpenCreateVote(QWidget* owner, const TTalkMemberList& participants)
{
    OpenToolWindow<TForm_createticket>(QString::fromUtf8(TForm_createticket::Caption), [&] {
        auto* window = new TForm_createticket(owner);
        window->Participants = participants;
        return window;
    });
}
