#include "conversations/TalkHost.h"

#include "core/DataModule.h"
#include "core/U_BaseClass.h"

TTalkHost& TalkHost()
{
    static TTalkHost host;
    return host;
}

QString OwnUserId()
{
    if (TalkHost().OwnUserId)
        return TalkHost().OwnUserId();
    return QvClient ? QvClient->UserId : QString();
}

QString OwnDisplayName()
{
    if (TalkHost().OwnDisplayName)
        return TalkHost().OwnDisplayName();
    return QvClient ? QvClient->DisplayName : QString();
}
