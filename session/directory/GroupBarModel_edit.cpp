// TGroupBarModel: building the tree (groups, members, captions, pictures) and the order
// of members.
#include "session/directory/GroupBarModel.h"

#include "core/DisplayBounds.h"

#include <algorithm>

// --- Building ---

std::unique_ptr<TBarNode> TGroupBarModel::NewNode(const QString& caption, quint8 type) const
{
    auto node = std::make_unique<TBarNode>();
    node->Data.Caption = displaybounds::Bounded(caption); // names come from outside
    node->Data.NodeType = type;
    node->Height = type == nodetype::Member ? m_newMemberHeight : RowHeight;
    return node;
}

TBarNode* TGroupBarModel::AddGroup(const QString& caption, TBarNode* parent)
{
    if (caption.isEmpty())
        return nullptr;
    if (!parent)
        parent = Root();
    TBarNode* node = Insert(parent, parent->ChildCount(), NewNode(caption, nodetype::Group));
    Register(node);
    MarkUnsorted(parent);
    return node;
}

TBarNode* TGroupBarModel::AddMember(TBarNode* group, const QString& caption)
{
    if (!group)
        return nullptr;
    return InsertMemberAt(group, group->ChildCount(), caption);
}

TBarNode* TGroupBarModel::InsertMemberAt(TBarNode* parent, int row, const QString& caption)
{
    TBarNode* added = Insert(parent, row, NewNode(caption, nodetype::Member));
    MarkUnsorted(added->Parent());
    return added;
}

bool TGroupBarModel::DeleteMember(TBarNode* member)
{
    if (!member || member == Root() || !member->Parent())
        return false;
    Remove(member);
    return true;
}

void TGroupBarModel::SetCaption(TBarNode* node, const QString& caption)
{
    if (!node || node == Root())
        return;
    node->Data.Caption = displaybounds::Bounded(caption); // names come from outside
    MarkUnsorted(node->Parent());
    Changed(node);
}

void TGroupBarModel::SetImageIndex(TBarNode* node, int index)
{
    if (!node || node == Root() || node->Data.ImageIndex == index)
        return;
    node->Data.ImageIndex = index;
    Changed(node);
}

TBarNode* TGroupBarModel::FindGroupByCaption(const QString& caption) const
{
    for (TBarNode* g : m_groups)
        if (g->Data.Caption.compare(caption, Qt::CaseInsensitive) == 0)
            return g;
    return nullptr;
}

TBarNode* TGroupBarModel::FindGroupByID(const QString& id) const
{
    for (TBarNode* g : m_groups)
        if (g->Data.ID().compare(id, Qt::CaseInsensitive) == 0)
            return g;
    return nullptr;
}

void TGroupBarModel::Touch(TBarNode* node)
{
    if (!node || node == Root())
        return;
    if (m_batch)
        m_batch->insert(node->Parent());
    else
        Changed(node);
}

// --- Order ---

int TGroupBarModel::StatusRank(const TBarNode* node)
{
    // Online, on mobile, away, other codes, then offline and hidden together. This
    // agrees with the pairwise presence comparison on every code 0, 1, 2, 3 and 5 and
    // places any other code where that comparison puts it when it is the second node.
    if (node->Data.ItemKind != itemkind::Colleague)
        return 0;
    const TFriendUser* user = AsFriend(node->Data.ItemData);
    if (!user)
        return 0;
    switch (user->Status) {
    case presence::Online:
        return 0;
    case presence::Mobile:
        return 1;
    case presence::Away:
        return 2;
    case presence::Offline:
    case presence::Hidden:
        return 4;
    default:
        return 3;
    }
}

const QCollatorSortKey& TGroupBarModel::SortKey(const TBarNode* node) const
{
    if (!node->m_sortKey || node->m_sortKeyCaption != node->Data.Caption) {
        node->m_sortKey.emplace(m_collator.sortKey(node->Data.Caption));
        node->m_sortKeyCaption = node->Data.Caption;
    }
    return *node->m_sortKey;
}

bool TGroupBarModel::CompareLess(const TBarNode* a, const TBarNode* b) const
{
    const bool aGroup = a->IsGroup(), bGroup = b->IsGroup();
    if (aGroup || bGroup)
        return !aGroup && bGroup; // members before subgroups; groups keep their order
    const int ra = StatusRank(a), rb = StatusRank(b);
    if (ra != rb)
        return ra < rb;
    return SortKey(a).compare(SortKey(b)) < 0;
}

void TGroupBarModel::MarkUnsorted(TBarNode* parent)
{
    if (parent)
        m_unsorted.insert(parent);
}

void TGroupBarModel::SortAll()
{
    if (!m_sortEnabled)
        return;
    m_sortTimer.stop();
    m_unsorted.clear();
    SortAllBy([this](const TBarNode* a, const TBarNode* b) { return CompareLess(a, b); });
}

void TGroupBarModel::ResortAround(const TNodeList& nodes)
{
    // Only the levels that hold changed nodes can be out of order. Each is sorted at once
    // where its rows can change places as data (the view repaints them and lays out
    // nothing); a level with rows held by a selection or the current row, or already waiting
    // to be sorted, is sorted a moment later together with the others, so a storm of pushes
    // costs one layout per interval instead of one per push.
    if (!m_sortEnabled)
        return;
    const auto less = [this](const TBarNode* a, const TBarNode* b) { return CompareLess(a, b); };
    std::vector<std::pair<TBarNode*, std::vector<int>>> changes;
    bool later = false;
    for (TBarNode* n : nodes) {
        TBarNode* parent = n->Parent();
        if (!parent || std::any_of(changes.begin(), changes.end(),
                                   [parent](const auto& c) { return c.first == parent; }))
            continue;
        if (m_unsorted.contains(parent)) {
            later = true;
            continue;
        }
        if (parent->ChildCount() < 2)
            continue;
        const bool alone = std::count_if(nodes.begin(), nodes.end(),
                                         [parent](const TBarNode* m) { return m->Parent() == parent; }) == 1;
        if (std::vector<int> perm = alone ? PlacePermutation(parent, n) : SortPermutation(parent, less);
            !perm.empty())
            changes.emplace_back(parent, std::move(perm));
    }
    SortInPlace(changes);
    for (const auto& change : changes) {
        MarkUnsorted(change.first);
        later = true;
    }
    if (later && !m_sortTimer.isActive())
        m_sortTimer.start();
}

std::vector<int> TGroupBarModel::PlacePermutation(const TBarNode* parent, const TBarNode* changed) const
{
    // The changed node goes where a stable sort puts it: after the others that come before it
    // and after those equal to it that were above it. That takes one pass, which also checks
    // that the others are in order; where they are not, the level is sorted whole.
    const auto& ch = parent->m_children;
    const int n = int(ch.size());
    const int from = changed->m_row;
    const auto sortWhole = [&] {
        return SortPermutation(parent,
                               [this](const TBarNode* a, const TBarNode* b) { return CompareLess(a, b); });
    };
    if (from < 0 || from >= n || ch[size_t(from)].get() != changed)
        return sortWhole();
    int to = 0;
    const TBarNode* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        if (i == from)
            continue;
        const TBarNode* other = ch[size_t(i)].get();
        if (previous && CompareLess(other, previous))
            return sortWhole();
        previous = other;
        if (CompareLess(other, changed) || (i < from && !CompareLess(changed, other)))
            ++to;
    }
    if (to == from)
        return {};
    std::vector<int> perm;
    perm.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (i != from)
            perm.push_back(i);
    perm.insert(perm.begin() + to, from);
    return perm;
}

void TGroupBarModel::SortPending()
{
    m_sortTimer.stop();
    if (!m_sortEnabled || m_unsorted.isEmpty())
        return;
    const QList<TBarNode*> parents(m_unsorted.cbegin(), m_unsorted.cend());
    m_unsorted.clear();
    SortParentsBy(parents, [this](const TBarNode* a, const TBarNode* b) { return CompareLess(a, b); });
}
