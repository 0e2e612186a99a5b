// The common handlers of posted actions and the road of outgoing messages to the
// colleagues (TActionCallbacks, TSendP2pClient).
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "mainwindow/SendP2pClient.h"

void Tform_main::ActionSucceeded(TQvAction* action)
{
    if (ActionCallbacks && QvClient)
        ActionCallbacks->Succeeded(action);
}

void Tform_main::ActionFailed(TQvAction* action)
{
    if (ActionCallbacks)
        ActionCallbacks->Failed(action);
}

void Tform_main::SendToColleagues(std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail)
{
    if (!action || !QvClient || !Bars.ColleagueBar)
        return;
    auto delivery = TSendP2pClient::ForDirectory(std::move(action), *Bars.ColleagueBar, *QvClient);
    delivery->OnFail = std::move(onFail);
    TSendP2pClient::Start(std::move(delivery));
}
