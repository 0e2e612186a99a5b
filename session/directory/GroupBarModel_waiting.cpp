// What waits for the members of a directory: marks, queued records and the pending count.
#include "session/directory/GroupBarModel.h"

#include <algorithm>

bool TGroupBarModel::MarkWaiting(TBarNode* node)
{
    if (!node || !node->IsMember())
        return false;
    node->Data.FlashState = 1;
    ++node->m_pendingShare;
    emit waitingChanged(node, true);
    AddPending(1);
    Changed(node);
    if (node->Parent() != Root())
        Changed(node->Parent());
    return true;
}

bool TGroupBarModel::QueueMessageRecord(TBarNode* node, TQueuedMessage record)
{
    if (!record || !MarkWaiting(node))
        return false;
    node->Data.MessageQueue.push_back(std::move(record));
    return true;
}

TQueuedMessage TGroupBarModel::TakeQueuedMessage(TBarNode* node)
{
    if (!node || node->Data.MessageQueue.empty())
        return nullptr;
    TQueuedMessage record = std::move(node->Data.MessageQueue.front());
    node->Data.MessageQueue.pop_front();
    return record;
}

int TGroupBarModel::QueuedCount(const TBarNode* node) const
{
    return node ? int(node->Data.MessageQueue.size()) : 0;
}

void TGroupBarModel::ClearWaiting(TBarNode* node)
{
    if (!node || !node->IsMember())
        return;
    TakePending(node->m_pendingShare);
    node->m_pendingShare = 0;
    node->Data.FlashState = 0;
    emit waitingChanged(node, false);
    Changed(node);
    TBarNode* p = node->Parent();
    if (p && p != Root() && FlashingChildCount(p) == 0 && p->Data.FlashState != 0) {
        p->Data.FlashState = 0;
        Changed(p);
    }
}

void TGroupBarModel::AddPending(int n)
{
    m_pendingCount += n;
    emit pendingCountChanged(m_pendingCount);
}

void TGroupBarModel::TakePending(int n)
{
    if (m_pendingCount > 0)
        m_pendingCount = std::max(0, m_pendingCount - n);
    emit pendingCountChanged(m_pendingCount);
}

int TGroupBarModel::FlashingChildCount(const TBarNode* group) const
{
    if (!group)
        return 0;
    int n = 0;
    for (int i = 0; i < group->ChildCount(); ++i)
        if (group->Child(i)->Data.FlashState > 0)
            ++n;
    return n;
}

void TGroupBarModel::ForgetWaiting(TBarNode* node)
{
    if (node->IsMember()) {
        // Messages still counted as pending are given back, so the flashing stops.
        if (node->m_pendingShare > 0)
            TakePending(node->m_pendingShare);
        node->m_pendingShare = 0;
        if (node->Data.FlashState > 0)
            emit waitingChanged(node, false);
    }
    for (int i = 0; i < node->ChildCount(); ++i)
        ForgetWaiting(node->Child(i));
    // The parent of a removed marked member may stop blinking.
    if (TBarNode* p = node->Parent(); p && p != Root() && p->Data.FlashState != 0) {
        int flashing = 0;
        for (int i = 0; i < p->ChildCount(); ++i)
            if (p->Child(i) != node && p->Child(i)->Data.FlashState > 0)
                ++flashing;
        if (flashing == 0)
            p->Data.FlashState = 0;
    }
}
