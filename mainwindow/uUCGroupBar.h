#pragma once
// TUCGroupBar: the contact-directory control of the main window. One bar shows one
// directory (colleagues, meetings, address book, recent contacts): a tree of groups
// and members with pictures, presence, flashing for waiting messages, an enlarged card
// for the selected member, context menus and drag and drop.
//
// The nodes live in an item model (TGroupBarModel) and are shown by a tree view
// (TUCRootTree, uGroupTreeView.h). Node handles (TBarNode*) stay valid until the node is
// deleted; nullptr stands for "none" and, where an operation says so, for the top level.
// Everything runs on the main thread.
#include "core/ContactRecords.h"
#include "core/TurnBatch.h"
#include "mainwindow/DirectoryIcons.h"
#include "mainwindow/GroupTree.h"
#include "platform/WindowMessages.h"
#include "session/directory/GroupBarModel.h"
#include "session/directory/GroupBarNode.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QPainter;
class TUCGroupBar;
class TUCRootTree;
class TGroupBarDelegate;

class TUCGroupBar : public QWidget {
    Q_OBJECT
public:
    explicit TUCGroupBar(QWidget* owner = nullptr);
    ~TUCGroupBar() override;

    // --- Set-up ---
    void PlaceIn(QWidget* panel);
    void SetCardMode(bool on);
    bool CardMode() const { return m_cardMode; }
    int DefaultNodeHeight() const { return m_cardMode ? CardHeight : RowHeight; }
    void SetSmallImages(const TDirectoryImages* images);
    void SetLargeImages(const TDirectoryImages* images);
    void SetStateImages(const TDirectoryImages* images);
    const TDirectoryImages* SmallImages() const { return m_smallImages; }
    const TDirectoryImages* LargeImages() const { return m_largeImages; }
    const TDirectoryImages* StateImages() const { return m_stateImages; }
    // The list the tree draws plain rows from: the large one in card mode.
    const TDirectoryImages* TreeImages() const { return m_cardMode ? m_largeImages : m_smallImages; }
    void SetSelectionColor(const QColor& color);
    void SetSelectionBorderColor(const QColor& color);
    void SetHotColor(const QColor& color);
    void SetHotBorderColor(const QColor& color);
    void SetStatusCallback(std::function<void(const QStringList&)> callback);
    void SetMenus(QMenu* groupMenu, QMenu* memberMenu, QMenu* multiMenu, QMenu* emptyMenu);
    void BringToFront();
    void RepaintAll();
    QWidget* SelfOwner() const;
    void SetSelfOwner(QWidget* owner);

    bool SortEnabled() const { return m_model->SortEnabled(); }
    void SetSortEnabled(bool on) { m_model->SetSortEnabled(on); }
    bool DragAllowed() const { return m_dragAllowed; }
    void SetDragAllowed(bool on);
    bool AcceptDrop() const { return m_acceptDrop; }
    void SetAcceptDrop(bool on);
    const QString& OwnGateway() const { return m_model->OwnGateway(); }
    void SetOwnGateway(const QString& gateway) { m_model->SetOwnGateway(gateway); }

    // --- Structure ---
    TBarNode* AddGroup(const QString& caption, TGroupBarNodeData** data = nullptr);
    TBarNode* AddSubGroup(const QString& caption, TGroupBarNodeData** data, TBarNode* parent);
    TBarNode* AddMember(TBarNode* group, const QString& caption, TGroupBarNodeData** data = nullptr);
    TBarNode* InsertMember(TBarNode* node, const QString& caption, TGroupBarNodeData** data,
                           TVTNodeAttachMode mode);
    void MoveNode(TBarNode* node, TBarNode* target, TVTNodeAttachMode mode);
    void MergeGroup(TBarNode* source, TBarNode* target);
    void DeleteGroup(TBarNode* group);
    bool DeleteMember(TBarNode* member);
    void Clear();
    void SortAll();
    // Presence changes re-sort their groups shortly after; this sorts them now. Nothing
    // is pending once it returns.
    void SortPending();
    bool SortIsPending() const { return m_model->SortIsPending(); }
    static constexpr int PresenceSortDelayMs = TGroupBarModel::PresenceSortDelayMs;

    // Changes of node data that the view must show (and the id index must follow).
    void SetNodeID(TBarNode* node, const QString& id);
    void SetNodeCaption(TBarNode* node, const QString& caption);
    void SetNodeImageIndex(TBarNode* node, int index);
    void NodeChanged(TBarNode* node);

    // --- Lookups ---
    TGroupBarNodeData* GetNodeData(TBarNode* node) const;
    QString GetNodeID(TBarNode* node) const;
    TBarNode* FindMemberNode(const QString& id) const;
    TGroupBarNodeData* FindMemberData(const QString& id) const;
    TBarNode* FindGroupByCaption(const QString& caption) const;
    TBarNode* FindGroupByID(const QString& id) const;
    TBarNode* GetGroup(int index) const;
    int GroupCount() const;
    void GetGroups(TNodeList& list) const;

    // --- Selection ---
    int SelectedCount() const;
    TBarNode* GetNextSelected(TBarNode* node) const;
    TBarNode* GetSelectedMember() const;
    QString GetSelectedMemberID() const; // empty when there is no selected member
    TBarNode* GetSelectedGroup() const;
    void GetSelectedNodes(TNodeList& list, bool expandGroups) const;
    void GetSelectedMembers(TMemberList& list, bool expandGroups) const;
    // Selects the node (adding it to the selection when add is true) and shows it.
    void SelectNode(TBarNode* node, bool add = false);
    void ClearSelection();
    void Expand(TBarNode* node, bool expand = true);
    bool IsExpanded(TBarNode* node) const;
    void FullExpand();

    // --- Enumeration (both only append) ---
    void GetMemberList(TMemberList& list, TBarNode* group, bool recursive) const;
    void GetMemberNodes(TNodeList& list, TBarNode* group, bool recursive) const;

    // --- Copies for other threads (records never leave the main thread) ---
    QList<QPair<QString, TFriendUser>> SnapshotMemberList(TBarNode* group, bool recursive) const;
    QList<TFriendUser> SnapshotOnlineMembers(bool includeHidden, bool includeMobile) const;

    // --- Messages and flashing ---
    template <class T> TBarResult QueueMessage(const QString& id, std::unique_ptr<T> record)
    {
        if (!record)
            return {};
        return QueueMessageRecord(id, std::make_unique<TMessageRecord<T>>(std::move(record)));
    }
    template <class T> bool QueueMessage(TBarNode* node, std::unique_ptr<T> record)
    {
        if (!record)
            return false;
        return m_model->QueueMessageRecord(node, std::make_unique<TMessageRecord<T>>(std::move(record)));
    }
    // Marking, queueing and the pending count are the model's (Model()): a marked member
    // flashes here until ClearNodeFlash.
    TBarResult QueueMessageRecord(const QString& id, TQueuedMessage record);
    // Takes the oldest queued record of the member, if it is a T (for the conversation window).
    template <class T> std::unique_ptr<T> TakeQueued(TBarNode* node)
    {
        TQueuedMessage holder = m_model->TakeQueuedMessage(node);
        if (auto* typed = dynamic_cast<TMessageRecord<T>*>(holder.get()))
            return std::move(typed->record);
        return nullptr;
    }
    void ClearNodeFlash(TBarNode* node);
    // The flash timer runs only while something waits and the control is on screen: a
    // hidden directory (another page, a hidden or minimised main window) does not wake the
    // program.
    bool FlashTimerActive() const { return m_flashTimer.isActive(); }
    bool FlashFlag() const { return m_flashTag == 99; }
    // One step of the flash timer: the next phase of every flashing row.
    void FlashTick();

    // --- Counts (the server's lists, presence and profile changes are the model's:
    // Model()->LoadList, Model()->UpdateMemberStatus, Model()->SetAllOffline) ---
    void GetOnlineMembers(TMemberList& list, TBarNode* group, bool includeHidden, bool includeMobile) const;
    QString GroupCountText(TBarNode* group) const;
    // The colleague's picture index (ContactRecords.h).
    static int StatusImageIndex(const TFriendUser& user) { return ::StatusImageIndex(user); }

    // --- Group tree export ---
    TGroupTree* BuildGroupTree();

    // --- Events (skipped when unset) ---
    std::function<void(TUCGroupBar*, TBarNode*)> OnMemberHover;
    std::function<void(TUCGroupBar*, TBarNode*)> OnHoverEnd;
    std::function<void(TUCGroupBar*, TBarNode*)> OnNodeDblClick;
    std::function<void(TUCGroupBar*, QPainter&, const QRect&, TBarNode*)> OnPaintCard;
    std::function<void(TUCGroupBar*, const TNodeList&, TBarNode*)> OnNodesDropped;
    std::function<void(TUCGroupBar*, TBarNode*, int)> OnCardIconClick;
    std::function<void(TUCRootTree*)> OnTreeClick;
    // A directory that makes its members on demand: FindMemberNode asks it to make the
    // member it does not find, then looks again.
    std::function<void(const QString& id)> OnMemberMissing;

    // --- Pointer handling, called by the tree ---
    int HitCardIcon(const QPoint& pos) const;
    void HotChanged(TBarNode* oldNode, TBarNode* newNode);
    void MouseLeftTree();
    void HoverTimerFired();
    void TreeClicked(const QPoint& pos);
    void TreeMouseMoved(const QPoint& pos);
    void TreeDoubleClicked(const QPoint& pos);
    // The menu for a right-click at the node (nullptr = empty space); clears the
    // selection on empty space. nullptr when no menu is set for the case.
    QMenu* ChoosePopupMenu(TBarNode* node);
    void NodeCollapsed(TBarNode* node);
    void NodeExpanded(TBarNode* node);
    // Drop rules: whether a drop of the source tree's nodes at the target is accepted,
    // and the drop itself (true when nodes were moved).
    bool CanDrop(const QObject* sourceTree, TBarNode* target) const;
    bool DropNodes(const QObject* sourceTree, TBarNode* target, TVTNodeAttachMode mode);
    bool HoverTimerActive() const { return m_hoverTimer.isActive(); }

    TGroupBarModel* Model() const { return m_model.get(); }
    TUCRootTree* Tree() const { return m_tree; }
    TBarNode* Root() const { return m_model->Root(); }

    // Where the card of the node painted its icons (tree viewport coordinates; empty when
    // none were painted), set by the delegate.
    struct TCardIconRects {
        QRect Left, Right;
    };
    TCardIconRects CardIconRects(const TBarNode* node) const { return m_cardIcons.value(node); }
    void SetCardIconRects(const TBarNode* node, const TCardIconRects& rects)
    {
        m_cardIcons.insert(node, rects);
    }

    // Painting helpers used by the delegate.
    bool IsCardNode(const TBarNode* node) const;
    bool IsSingleSelectedMember(const TBarNode* node) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The window's minimising and restoring (for the flash timer).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateFlashTimer();
    // The group rows above a change show counts: repainted once per turn.
    void GroupsAboveChanged(const QModelIndex& parent);
    void RepaintChangedGroups();
    void WaitingChanged(TBarNode* node, bool waiting);
    void NodesAboutToBeRemoved(TBarNode* node);
    void ReleaseMember(TBarNode* node);
    void SelectionChanged();
    void ApplyRowState();
    void SetHeight(TBarNode* node, int height);
    // Rows all of one height let the tree place any row without measuring those above it
    // (a presence change then costs its own row, not the whole tree); a card breaks that.
    void UpdateRowUniformity();
    void StopHover();
    TNodeList SelectedInTreeOrder() const;
    void CollectMembers(TBarNode* group, bool recursive, const std::function<void(TBarNode*)>& fn,
                        bool subgroupsToo) const;

    std::unique_ptr<TGroupBarModel> m_model;
    TUCRootTree* m_tree = nullptr; // child widget
    TGroupBarDelegate* m_delegate = nullptr;
    QTimer m_flashTimer;
    QTimer m_hoverTimer;
    QPointer<QWidget> m_watchedWindow;            // the window whose state the flash timer follows
    QList<QPersistentModelIndex> m_changedGroups; // group rows above this turn's changes
    TTurnCall m_repaintGroups{this, [this] { RepaintChangedGroups(); }};
    int m_flashTag = 0; // 99 while the flash flag is set
    bool m_dragAllowed = false;
    bool m_acceptDrop = false;
    bool m_cardMode = false;
    const TDirectoryImages* m_smallImages = nullptr;
    const TDirectoryImages* m_largeImages = nullptr;
    const TDirectoryImages* m_stateImages = nullptr;
    QPointer<QMenu> m_groupMenu, m_memberMenu, m_multiMenu, m_emptyMenu;
    TGroupTree m_groupTree;
    TBarNode* m_cardNode = nullptr; // the member shown as card by selection
    QList<TBarNode*> m_flashing;    // members with FlashState above 0
    QHash<const TBarNode*, TCardIconRects> m_cardIcons;
    bool m_inSelectionChange = false;
};
