#pragma once
// TGroupBarModel: the directory's data, headless: node storage, the group registry, the id
// index, the order of members, and the server's lists and presence changes applied to the
// nodes. It knows nothing of the control that shows it (mainwindow/uUCGroupBar): the control
// sets what the model needs (the size of its picture list, drag rules, a hook before nodes
// leave), draws the pictures the nodes name and shows the model's changes.
#include "session/directory/GroupBarNode.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace command {
struct TMeetingList;
struct TOrganisation;
struct TPresence;
struct TProfileChange;
} // namespace command

// The item model behind one directory: nodes, the group registry and the id index.
class TGroupBarModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        NodeTypeRole,
        ItemKindRole,
        ListKindRole,
        ImageIndexRole,
        FlashStateRole,
        StatusRole,
        SexRole,
        MobileRole,
        PhoneRole,
        CountTextRole,
        CardStateRole,
    };

    explicit TGroupBarModel(QObject* parent = nullptr);
    ~TGroupBarModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // What the model names and allows: the number of pictures in the control's list of
    // members (the list icons sit at fixed distances from its end; 0: no pictures),
    // dragging of every row and drops on groups.
    void SetPictureCount(int count) { m_pictureCount = count; }
    int PictureCount() const { return m_pictureCount; }
    void SetDragAllowed(bool on) { m_dragAllowed = on; }
    void SetAcceptDrop(bool on) { m_acceptDrop = on; }
    // Called with a node before it and its subtree leave the model (also on RemoveAll).
    void SetRemovalHook(std::function<void(TBarNode*)> hook) { m_removalHook = std::move(hook); }
    // The member count a group shows when its members are made on demand: -1 counts the
    // member rows it has.
    void SetMemberCountHook(std::function<int(const TBarNode*)> hook) { m_memberCount = std::move(hook); }
    // True when a selection spans rows first..last of the parent: they are not sorted in place.
    void SetRowsHeldHook(std::function<bool(const TBarNode*, int, int)> hook)
    {
        m_rowsHeld = std::move(hook);
    }
    // Height of members made from now on (the control's card mode).
    void SetNewMemberHeight(int height) { m_newMemberHeight = height; }
    // Told "id=<id>" and "ImageIndex=<picture>" after a presence change of a colleague.
    void SetStatusCallback(std::function<void(const QStringList&)> callback)
    {
        m_onStatusImageChanged = std::move(callback);
    }
    // The gateway host of this client: colleagues behind the same one are on the same LAN.
    const QString& OwnGateway() const { return m_ownGateway; }
    void SetOwnGateway(const QString& gateway) { m_ownGateway = gateway; }

    TBarNode* Root() const { return m_root.get(); }
    TBarNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TBarNode* node) const;

    // Structure. Insert takes the node (and any subtree it holds) at the row of the
    // parent (nullptr = root). Move fails for a move into the node's own subtree.
    TBarNode* Insert(TBarNode* parent, int row, std::unique_ptr<TBarNode> node);
    bool Move(TBarNode* node, TBarNode* newParent, int row);
    void Remove(TBarNode* node);
    void RemoveAll();
    void Changed(TBarNode* node);
    void ChangedChildren(TBarNode* parent);
    void SetID(TBarNode* node, const QString& id);

    // Building (GroupBarModel_edit.cpp). Groups are registered; an empty caption or a
    // missing group adds nothing and gives nullptr.
    TBarNode* AddGroup(const QString& caption, TBarNode* parent = nullptr);
    TBarNode* AddMember(TBarNode* group, const QString& caption);
    // A member at the row of the parent (nullptr = top level).
    TBarNode* InsertMemberAt(TBarNode* parent, int row, const QString& caption);
    bool DeleteMember(TBarNode* member);
    void SetCaption(TBarNode* node, const QString& caption);
    void SetImageIndex(TBarNode* node, int index);
    TBarNode* FindGroupByCaption(const QString& caption) const;
    TBarNode* FindGroupByID(const QString& id) const;

    // Order of members (GroupBarModel_edit.cpp): members before subgroups, colleagues by
    // presence, then by caption in Chinese collation; groups keep their order. Nothing is
    // sorted while sorting is off.
    bool SortEnabled() const { return m_sortEnabled; }
    void SetSortEnabled(bool on) { m_sortEnabled = on; }
    void SortAll();
    // Presence changes re-sort their groups shortly after, together; this sorts them now.
    // Nothing is pending once it returns.
    void SortPending();
    bool SortIsPending() const { return m_sortTimer.isActive(); }
    static constexpr int PresenceSortDelayMs = 100;
    // The children of the parent may be out of order since they were last sorted.
    void MarkUnsorted(TBarNode* parent);

    // The server's lists (GroupBarModel_lists.cpp): the organisation (reply 121) and the
    // meeting-room, chat and vote lists (reply 122), as text or in code page 936.
    TBarResult LoadList(const QString& text, int kind);
    TBarResult LoadList(const QByteArray& text936, int kind);
    // The same lists as the session decoded them (replies 121 and 122).
    TBarResult LoadList(const command::TOrganisation& organisation);
    TBarResult LoadList(const command::TMeetingList& list, int kind);
    bool ListLoaded(int kind) const;

    // Presence and profile changes (GroupBarModel_presence.cpp).
    TBarResult UpdateMemberStatus(const QString& text);
    TBarResult UpdateMemberStatus(const command::TPresence& change);
    void UpdateMemberInfo(const command::TProfileChange& change);
    void SetAllOffline();
    // The picture of every node of the member.
    void SetMemberImageIndex(const QString& id, int index);

    // Waiting (GroupBarModel_waiting.cpp). A member something waits for (a conversation's
    // unread lines, a queued record) is marked (FlashState 1; the control makes the mark
    // flash) and counts as pending until ClearWaiting; a removed member gives its share back.
    bool MarkWaiting(TBarNode* node);
    // Queues the record on the member and marks it waiting; false for no member or no record.
    bool QueueMessageRecord(TBarNode* node, TQueuedMessage record);
    // Takes the oldest queued record of the member (for the conversation window).
    TQueuedMessage TakeQueuedMessage(TBarNode* node);
    int QueuedCount(const TBarNode* node) const;
    // The member waits no more: its share of the pending count goes back, its mark goes, and
    // its group stops blinking once none of its members is marked. The queue stays.
    void ClearWaiting(TBarNode* node);
    void AddPending(int n);
    // Never goes below zero.
    void TakePending(int n);
    int PendingCount() const { return m_pendingCount; }
    // The children of the group that are marked (FlashState above 0).
    int FlashingChildCount(const TBarNode* group) const;

    // Loads that add many nodes to an empty model announce them as one reset.
    void BeginBulkLoad();
    void EndBulkLoad();

    // Group registry in creation order.
    void Register(TBarNode* group);
    const std::vector<TBarNode*>& Groups() const { return m_groups; }

    // The first member, groups in registry order and children in tree order, that is a
    // direct child of a registered group and whose ID matches case-insensitively.
    TBarNode* FindMember(const QString& id) const;
    // Every member directly under a registered group whose ID matches.
    TNodeList MembersWithId(const QString& id) const;

    // Colleagues directly under the group (nullptr = under every registered group) that
    // count as online: 0, 2, 3 and 4, hidden (1) and mobile (5) on request. Appends.
    void OnlineMembers(TMemberList& list, const TBarNode* group, bool includeHidden,
                       bool includeMobile) const;
    // The members under the group (nullptr: under every registered group), those of its
    // subgroups too when recursive, in tree order. Appends.
    void MemberList(TMemberList& list, const TBarNode* group, bool recursive) const;
    // "[online/total]" for a colleague group, "[total]" for any other; empty without members.
    QString GroupCountText(const TBarNode* group) const;
    // The members the group stands for (those made on demand counted, see SetMemberCountHook),
    // its subgroups left out.
    int MemberTotal(const TBarNode* group) const;
    // Whether any group stands for a member, made or not yet made.
    bool HasMembers() const;

signals:
    // The member was marked waiting, or its mark went (by ClearWaiting or its removal).
    void waitingChanged(TBarNode* node, bool waiting);
    void pendingCountChanged(int count);

private:
    // Before the subtree leaves: shares go back, marks go.
    void ForgetWaiting(TBarNode* node);
    using TLess = std::function<bool(const TBarNode*, const TBarNode*)>;
    // Stable sort of the children of the given parents (nullptr = top level), announced
    // as one change; false when no order changed.
    bool SortParentsBy(const QList<TBarNode*>& parents, const TLess& less);
    void SortAllBy(const TLess& less);
    bool CompareLess(const TBarNode* a, const TBarNode* b) const;
    static int StatusRank(const TBarNode* node);
    const QCollatorSortKey& SortKey(const TBarNode* node) const;
    // Sorts the levels of the nodes a moment later (see SortPending).
    void ResortAround(const TNodeList& nodes);
    std::unique_ptr<TBarNode> NewNode(const QString& caption, quint8 type) const;
    // Node data changed: announced at once, or collected while a list loads.
    void Touch(TBarNode* node);
    TBarResult LoadOrganisation(const command::TOrganisation& organisation);
    TBarResult LoadMeetingList(const QString& text, int kind);
    TBarNode* MeetingListGroup(int kind);
    TBarResult LoadMeetingList(const command::TMeetingList& list, int kind, TBarNode* listGroup);

    static QString Fold(const QString& id);
    void IndexSubtree(TBarNode* node);
    void UnindexSubtree(TBarNode* node);
    void Unindex(TBarNode* node, const QString& id);
    void Renumber(TBarNode* parent, int from);
    void ApplyPermutation(TBarNode* parent, const std::vector<int>& perm);
    // Applies the orders whose moved rows can change places as data, and leaves the others.
    void SortInPlace(std::vector<std::pair<TBarNode*, std::vector<int>>>& changes);
    void ApplyOrders(std::vector<std::pair<TBarNode*, std::vector<int>>>& changes, bool everything);
    static std::vector<int> SortPermutation(const TBarNode* parent, const TLess& less);
    // The order of a level that was in order until one of its nodes changed.
    std::vector<int> PlacePermutation(const TBarNode* parent, const TBarNode* changed) const;

    int m_pictureCount = 0;
    int m_pendingCount = 0;
    bool m_dragAllowed = false;
    bool m_acceptDrop = false;
    std::function<void(TBarNode*)> m_removalHook;
    std::function<int(const TBarNode*)> m_memberCount;
    std::function<bool(const TBarNode*, int, int)> m_rowsHeld;
    std::unique_ptr<TBarNode> m_root;
    std::vector<TBarNode*> m_groups;
    quint64 m_nextRegSeq = 1;
    QHash<QString, QList<TBarNode*>> m_idIndex;
    int m_bulkDepth = 0;
    int m_newMemberHeight = RowHeight;
    std::function<void(const QStringList&)> m_onStatusImageChanged;
    QString m_ownGateway;
    bool m_loaded[7] = {};
    bool m_sortEnabled = false;
    QCollator m_collator;
    QTimer m_sortTimer;
    QSet<TBarNode*>* m_batch = nullptr; // parents whose rows changed during a load
    QSet<TBarNode*> m_unsorted;         // parents changed since they were last sorted
};
