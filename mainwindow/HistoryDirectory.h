#pragma once
// The directories as the history viewer lists them: the colleague groups (direct members
// before subgroups) and the first two meeting groups (meeting rooms, multi-person chats).
#include "conversations/ConversationServices.h"

class TUCGroupBar;

THistoryDirectory BuildHistoryDirectory(TUCGroupBar* colleagues, TUCGroupBar* meetings);
