#include "conversations/TalkHost.h"

TTalkHost& TalkHost()
{
    static TTalkHost host;
    return host;
}

QString OwnUserId() { return TalkHost().OwnUserId ? TalkHost().OwnUserId() : QString(); }

QString OwnDisplayName() { return TalkHost().OwnDisplayName ? TalkHost().OwnDisplayName() : QString(); }
