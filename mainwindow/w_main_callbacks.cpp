// The common handlers of posted actions and the road of outgoing messages to the
// colleagues: short forwards to the session (the wiring connects it to TActionCallbacks and
// gives it the direct delivery).
#include "mainwindow/w_main.h"

void Tform_main::ActionSucceeded(TQvAction* action)
{
    if (Session)
        Session->Succeeded(action);
}

void Tform_main::ActionFailed(TQvAction* action)
{
    if (Session)
        Session->Failed(action);
}

void Tform_main::SendToColleagues(std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail)
{
    if (Session)
        Session->Deliver(std::move(action), std::move(onFail));
}
