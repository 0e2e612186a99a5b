// The common handlers of posted actions: short forwards to the session (the wiring connects
// it to TActionCallbacks).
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
