// The common failure handler of posted actions: a short forward to the session (the wiring
// connects it to TActionCallbacks).
#include "mainwindow/w_main.h"

void Tform_main::ActionFailed(TQvAction* action)
{
    if (Session)
        Session->Failed(action);
}
