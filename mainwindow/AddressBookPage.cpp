// The address-book tree: loading and following the model (see AddressBookPage.h).
#include "mainwindow/AddressBookPage.h"

#include "core/QvDb.h"
#include "mainwindow/uGroupTreeView.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QTimer>

// Wires the page to the tree bar. It installs the default dialog callbacks, builds the menus and,
// when a bar is given, routes the bar's drops, double clicks, member lookups, member counts and
// expansions back to the page. m_barAlive is tested in the destructor before the bar is touched.
TAddressBookPage::TAddressBookPage(QWidget* owner, TUCGroupBar* bar)
    : QObject(owner), m_owner(owner), m_bar(bar), m_barAlive(bar)
{
    // AskText and AskSaveFile are replaceable members whose defaults use Qt dialogs. A cancelled
    // text dialog clears the answer and returns false.
    AskText = [this](const QString& caption, const QString& prompt, QString* answer) {
        bool ok = false;
        *answer = QInputDialog::getText(m_owner, caption, prompt, QLineEdit::Normal, QString(), &ok);
        if (!ok)
            answer->clear();
        return ok;
    };
    AskSaveFile = [this](const QString& caption, const QString& proposed, const QString& filter) {
        return QFileDialog::getSaveFileName(m_owner, caption, proposed, filter);
    };
    BuildMenus();
    if (!m_bar)
        return;
    m_bar->SetMenus(m_menu1, m_menu2, m_menu1, m_menu1);
    m_bar->OnNodesDropped = [this](TUCGroupBar*, const TNodeList& nodes, TBarNode* target) {
        MoveDroppedCustomers(target, QList<TBarNode*>(nodes.begin(), nodes.end()));
    };
    m_bar->OnNodeDblClick = [this](TUCGroupBar*, TBarNode* node) {
        if (node)
            SmsToAddressEntry(node);
    };
    // A group's customers are made when it opens or one of them is looked up; until then the
    // group counts them from the book.
    m_bar->OnMemberMissing = [this](const QString& id) {
        // Ignored during a fill. Otherwise the book finds the member's group, and all of that
        // group's customer nodes are made; a group number of 0 is ignored.
        if (m_book && !m_filling)
            if (const int group = m_book->GroupOf(id.toInt()))
                MakeCustomerNodes(FindGroupNode(group));
    };
    // Returns -1 for non-groups and for groups whose nodes are already made. For any other group
    // it returns the book's count, so an unopened group can show its size without having nodes.
    m_bar->Model()->SetMemberCountHook([this](const TBarNode* group) {
        if (!m_book || !group->IsGroup() || m_made.contains(group))
            return -1;
        return int(m_book->CustomersOf(NodeNumber(group)).size());
    });
    // Expanding a group makes its customer nodes the first time it opens.
    connect(m_bar->Tree(), &QTreeView::expanded, this,
            [this](const QModelIndex& index) { MakeCustomerNodes(m_bar->Model()->NodeOf(index)); });
}

TAddressBookPage::~TAddressBookPage()
{
    // The reader is reset first. The two bar hooks that capture this page are then removed, but
    // only while the bar still exists.
    m_reader.reset();
    if (m_barAlive) {
        m_bar->OnMemberMissing = nullptr;
        m_bar->Model()->SetMemberCountHook(nullptr);
    }
}

// Switching database drops everything tied to the old book. Both generation counters advance so
// that pending loads and slices are ignored, the fill state and made groups are cleared, and the
// bar is emptied. A null db leaves the page with no book.
void TAddressBookPage::SetDatabase(TQvDatabase* db, const QString& connection)
{
    m_reader.reset(); // a read of the account before ends first
    ++m_generation;
    ++m_fillGeneration;
    m_fill.clear();
    m_made.clear();
    m_filling = false;
    m_loading = false;
    m_db = db;
    m_book.reset();
    if (m_bar)
        m_bar->Clear();
    if (!db)
        return;
    m_book = std::make_unique<TAddressBook>(*db, connection, this);
    m_reader = std::make_unique<TAddressReader>();
    // The reader opens its connection now, while the main window is being set up.
    m_reader->Queue([db, connection] { TAddressBook::Connect(*db, connection); });
    // The book becomes current and is observed before any load. The tree stays empty until the
    // book emits reset.
    TAddressBook::SetCurrent(m_book.get());
    Observe();
}

// Loads on the reader: it reads the rows, given the current ones as earlier, and posts the result
// to the main thread. There FinishLoad applies it only if no later load or database switch has
// advanced m_generation. The QPointer drops the result when the page no longer exists.
void TAddressBookPage::LoadAddressBook()
{
    if (!m_book || !m_db)
        return;
    // The old tree goes at once (customers have nodes only where the user looked, so that
    // is quick); the new one fills in slices.
    ++m_fillGeneration;
    m_fill.clear();
    m_made.clear();
    m_filling = false;
    if (m_bar) {
        m_bar->Clear();
        // The bar stays disabled until FinishFill, or ReloadAddressBook, enables it again.
        m_bar->setEnabled(false);
    }
    m_loading = true;
    const int generation = ++m_generation;
    QPointer<TAddressBookPage> self(this);
    TQvDatabase* db = m_db;
    const QString connection = m_book->Connection();
    m_reader->Queue([self, db, connection, generation, earlier = m_book->Rows()] {
        auto data = std::make_shared<TAddressBookData>(TAddressBook::Read(*db, connection, earlier));
        mainthread::Post([self, data, generation] {
            if (TAddressBookPage* page = self.data())
                page->FinishLoad(generation, std::move(*data));
        });
    });
}

void TAddressBookPage::FinishLoad(int generation, TAddressBookData data)
{
    // Stale results are dropped. Applying the data makes the book emit reset, which runs FillTree;
    // if that fill has already completed, FinishFill ends the load here.
    if (generation != m_generation || !m_book)
        return;
    // The tree fills through reset(), in slices while m_loading holds; a failed read
    // leaves an empty book and ends the load at once.
    TAddressIndex old = m_book->Apply(std::move(data));
    // Freeing the replaced book (its columns and a slot of every customer) would hold the
    // main thread for long: the reader does it.
    m_reader->Queue([gone = std::make_shared<TAddressIndex>(std::move(old))] {});
    if (!m_filling)
        FinishFill();
}

// The synchronous path. It waits for the reader's queue, advances m_generation so any posted
// result is discarded, and clears m_loading so the fill runs in one pass instead of in slices.
void TAddressBookPage::ReloadAddressBook()
{
    if (!m_book)
        return;
    m_reader->Wait();
    ++m_generation;
    m_loading = false;
    m_book->Load(); // fills the tree at once through reset()
    if (m_bar)
        m_bar->setEnabled(true);
    emit loaded();
}

// Returns the node's ID as an int. A null node or a non-numeric ID gives 0, which FindGroupNode
// and FindCustomerNode treat as no node.
int TAddressBookPage::NodeNumber(const TBarNode* node)
{
    return node ? node->Data.ID().toInt() : 0;
}

TBarNode* TAddressBookPage::FindGroupNode(int id) const
{
    return m_bar && id ? m_bar->FindGroupByID(QString::number(id)) : nullptr;
}

TBarNode* TAddressBookPage::FindCustomerNode(int recordNo) const
{
    return m_bar && recordNo ? m_bar->Model()->FindMember(QString::number(recordNo)) : nullptr;
}

// Unlike FindGroupNode, it also makes the group's customer nodes, so callers can find them
// afterwards.
TBarNode* TAddressBookPage::GroupNode(int id)
{
    TBarNode* node = FindGroupNode(id);
    MakeCustomerNodes(node);
    return node;
}

TBarNode* TAddressBookPage::CustomerNode(int recordNo)
{
    return m_bar && recordNo ? m_bar->FindMemberNode(QString::number(recordNo)) : nullptr;
}

void TAddressBookPage::MakeCustomerNodes(TBarNode* groupNode)
{
    // Not during a fill: the old tree's nodes may still stand there.
    if (!groupNode || !groupNode->IsGroup() || m_filling || !m_book || m_made.contains(groupNode))
        return;
    // Marked before adding, which makes the member-count hook stop answering for this group.
    m_made.insert(groupNode);
    AddMissingCustomers(groupNode);
}

// Adds only customers that have no node anywhere in the tree, inserting them before the group's
// first subgroup child, or appending them when it has none. Runs when a group is first made and
// after a merge into a made group.
void TAddressBookPage::AddMissingCustomers(TBarNode* groupNode)
{
    // Customers go before the subgroups, as a fill puts them.
    TBarNode* firstSubgroup = nullptr;
    for (int i = 0; i < groupNode->ChildCount() && !firstSubgroup; ++i)
        if (groupNode->Child(i)->IsGroup())
            firstSubgroup = groupNode->Child(i);
    const QList<int> customers = m_book->CustomersOf(NodeNumber(groupNode));
    for (int recordNo : customers)
        if (!FindCustomerNode(recordNo))
            if (auto customer = m_book->Customer(recordNo))
                AddCustomerNode(groupNode, customer, firstSubgroup);
}

// Recursively unmarks the group and its subgroups before the caller deletes their nodes, so no
// deleted node remains in m_made.
void TAddressBookPage::ForgetGroupNodes(TBarNode* groupNode)
{
    if (!groupNode || !groupNode->IsGroup())
        return;
    m_made.remove(groupNode);
    for (int i = 0; i < groupNode->ChildCount(); ++i)
        ForgetGroupNodes(groupNode->Child(i));
}

// Counts the image index back from the end of the small image list. With 20 images, nonzero Sex
// gives 12 and zero gives 13; a short list is clamped to 0.
int TAddressBookPage::CustomerImage(const TCustomerUser& customer) const
{
    const int count = m_bar && m_bar->SmallImages() ? m_bar->SmallImages()->Count() : 0;
    return qMax(0, count - (customer.Sex != 0 ? 8 : 7));
}

// Returns the selected group, otherwise the selected member's parent, otherwise null.
TBarNode* TAddressBookPage::CurrentGroup() const
{
    if (!m_bar)
        return nullptr;
    if (TBarNode* g = m_bar->GetSelectedGroup())
        return g;
    TBarNode* m = m_bar->GetSelectedMember();
    return m ? m->Parent() : nullptr;
}

// ---- following the model ----

void TAddressBookPage::Observe()
{
    // Maps each model signal to an incremental tree update. A change during a fill restarts the
    // fill, since slices already built would not reflect it. A missing node is either ignored or
    // leads to a full refill.
    TAddressBook* b = m_book.get();
    connect(b, &TAddressBook::reset, this, [this] { FillTree(); });
    connect(b, &TAddressBook::groupAdded, this, [this](int id) { PlaceGroupNode(id); });
    connect(b, &TAddressBook::groupMoved, this, [this](int id) { PlaceGroupNode(id); });
    connect(b, &TAddressBook::groupRenamed, this, [this](int id) {
        if (RestartFill())
            return;
        if (TBarNode* node = FindGroupNode(id))
            m_bar->SetNodeCaption(node, TAddressBook::CaptionOf(m_book->Group(id)->Name));
    });
    connect(b, &TAddressBook::groupRemoved, this, [this](int id) {
        if (RestartFill())
            return;
        // Made marks under the group are forgotten before its node and the nodes beneath it are
        // deleted.
        if (TBarNode* node = FindGroupNode(id)) {
            ForgetGroupNodes(node);
            m_bar->DeleteGroup(node);
        }
    });
    connect(b, &TAddressBook::groupsMerged, this, [this](int source, int target) {
        if (RestartFill())
            return;
        TBarNode* s = FindGroupNode(source);
        TBarNode* t = FindGroupNode(target);
        // When either node is missing, the tree no longer matches the book, so it is rebuilt.
        if (!s || !t)
            return FillTree();
        // The source's subgroups keep their nodes; its customers join the target's made ones.
        m_made.remove(s);
        m_bar->MergeGroup(s, t);
        // Only a made target gets the source's customers as nodes; an unmade target keeps counting
        // them from the book.
        if (m_made.contains(t))
            AddMissingCustomers(t);
    });
    connect(b, &TAddressBook::customerAdded, this, [this](int recordNo) { PlaceCustomerNode(recordNo); });
    connect(b, &TAddressBook::customerMoved, this,
            [this](int recordNo, int) { PlaceCustomerNode(recordNo); });
    connect(b, &TAddressBook::customerChanged, this, [this](int recordNo) {
        if (RestartFill())
            return;
        auto customer = m_book->Customer(recordNo);
        TBarNode* node = FindCustomerNode(recordNo);
        if (!customer || !node)
            return;
        m_bar->SetNodeCaption(node, TAddressBook::CaptionOf(customer->Name));
        m_bar->SetNodeImageIndex(node, CustomerImage(*customer));
    });
    connect(b, &TAddressBook::customerRemoved, this, [this](int recordNo, int) {
        if (RestartFill())
            return;
        if (TBarNode* node = FindCustomerNode(recordNo))
            m_bar->DeleteMember(node);
    });
}

// Returns true when a fill was running and has been restarted. Handlers then skip their own
// update, because the new fill reads the current book.
bool TAddressBookPage::RestartFill()
{
    if (!m_filling)
        return false;
    FillTree();
    return true;
}

// Starts a depth-first fill on an explicit stack of frames: a frame's customers first, then each
// of its subgroups pushed as a new frame. The new generation lets a running slice notice that it
// has been replaced.
void TAddressBookPage::FillTree()
{
    const int generation = ++m_fillGeneration;
    m_fill.clear();
    m_made.clear();
    m_filling = false;
    if (!m_bar || !m_book)
        return;
    m_bar->Clear();
    // The root frame has no node and no customers, and its subgroups are the top-level groups.
    m_fill.push_back({nullptr, {}, m_book->Subgroups(0)});
    m_filling = true;
    FillSlice(generation);
}

// Works through the frame stack. While a load is running, a slice stops once SliceMs has passed
// and the rest continues from a zero-delay timer. Outside a load, it runs to the end in one call.
void TAddressBookPage::FillSlice(int generation)
{
    if (generation != m_fillGeneration || !m_filling || !m_bar || !m_book)
        return;
    const bool sliced = m_loading;
    QElapsedTimer clock;
    clock.start();
    // The slice's nodes reach the view as one reset, not as a signal per node.
    m_bar->Model()->BeginBulkLoad();
    bool more = false;
    // added starts at 1, and the time check requires added > 1, so each slice takes at least one
    // step even when the clock is already past SliceMs.
    for (int added = 1; !m_fill.empty() && generation == m_fillGeneration; ++added) {
        if (sliced && added > 1 && clock.elapsed() >= SliceMs) {
            more = true;
            break;
        }
        TFillFrame& frame = m_fill.back();
        if (frame.nextCustomer < frame.customers.size()) {
            const int recordNo = frame.customers.at(frame.nextCustomer++);
            if (auto customer = m_book->Customer(recordNo))
                AddCustomerNode(frame.node, customer);
        } else if (frame.nextSubgroup < frame.subgroups.size()) {
            const int group = frame.subgroups.at(frame.nextSubgroup++);
            TBarNode* node = AddGroupNode(frame.node, group);
            // Re-checked after adding because m_fill belongs to whichever fill is current; a newer
            // fill must not receive this frame.
            if (node && generation == m_fillGeneration)
                m_fill.push_back({node, {}, m_book->Subgroups(group)});
        } else {
            m_fill.pop_back();
        }
    }
    // Called even when the slice stops early, so each slice reaches the view as its own bulk
    // reset.
    m_bar->Model()->EndBulkLoad();
    if (more) {
        QTimer::singleShot(0, this, [this, generation] { FillSlice(generation); });
        return;
    }
    // A newer fill started during this slice owns m_filling and the finish.
    if (generation != m_fillGeneration)
        return;
    m_filling = false;
    FinishFill();
}

// Ends only an asynchronous load: it re-enables the bar and emits loaded once. Refills outside a
// load stop here.
void TAddressBookPage::FinishFill()
{
    if (!m_loading)
        return;
    m_loading = false;
    if (m_bar)
        m_bar->setEnabled(true);
    emit loaded();
}

TBarNode* TAddressBookPage::AddGroupNode(TBarNode* parentNode, int group)
{
    const TAddressGroup* g = m_book->Group(group);
    TGroupBarNodeData* data = nullptr;
    // The group must exist in the book. The node's ID is the group number, which FindGroupNode
    // searches by.
    TBarNode* node = m_bar->AddSubGroup(TAddressBook::CaptionOf(g->Name), &data, parentNode);
    if (node)
        m_bar->SetNodeID(node, QString::number(group));
    return node;
}

TBarNode* TAddressBookPage::AddCustomerNode(TBarNode* groupNode,
                                            const std::shared_ptr<TCustomerUser>& customer, TBarNode* before)
{
    TGroupBarNodeData* data = nullptr;
    const QString caption = TAddressBook::CaptionOf(customer->Name);
    // With before given, inserts ahead of that sibling; otherwise appends to the group. The node
    // carries the customer record as its item data.
    TBarNode* node = before ? m_bar->InsertMember(before, caption, &data, amInsertBefore)
                            : m_bar->AddMember(groupNode, caption, &data);
    if (!node)
        return nullptr;
    data->ItemKind = itemkind::Customer;
    data->ItemData = customer;
    m_bar->SetNodeID(node, QString::number(customer->RecordNo));
    m_bar->SetNodeImageIndex(node, CustomerImage(*customer));
    return node;
}

// Puts a group's node where the book says it belongs. A running fill is restarted instead, and a
// missing parent node rebuilds the tree. A new group is added, and a group whose parent changed is
// moved last under its new parent. Afterwards the top-level group named Blacklist is kept last.
void TAddressBookPage::PlaceGroupNode(int id)
{
    const TAddressGroup* g = m_book->Group(id);
    if (!g || !m_bar || RestartFill())
        return;
    TBarNode* parent = g->Parent ? FindGroupNode(g->Parent) : nullptr;
    if (g->Parent && !parent)
        return FillTree();
    TBarNode* node = FindGroupNode(id);
    if (!node) {
        TGroupBarNodeData* data = nullptr;
        node = m_bar->AddSubGroup(TAddressBook::CaptionOf(g->Name), &data, parent);
        if (node)
            m_bar->SetNodeID(node, QString::number(id));
    } else if (node->Parent() != (parent ? parent : m_bar->Root())) {
        m_bar->MoveNode(node, parent ? parent : m_bar->Root(), amAddChildLast);
    }
    // "黑名单" stays the last top-level group.
    const QList<int> top = m_book->Subgroups(0);
    // Applies only when the placed group is top-level and the book's last top-level group carries
    // the Blacklist name.
    if (g->Parent == 0 && !top.isEmpty() && m_book->Group(top.last())->Name == TAddressBook::Blacklist)
        if (TBarNode* black = FindGroupNode(top.last()); black && black != node)
            m_bar->MoveNode(black, m_bar->Root(), amAddChildLast);
}

void TAddressBookPage::PlaceCustomerNode(int recordNo)
{
    if (RestartFill())
        return;
    auto customer = m_book->Customer(recordNo);
    TBarNode* group = customer ? FindGroupNode(customer->GroupNo) : nullptr;
    if (!group)
        return;
    // A group whose customers are not made yet makes this one with the others.
    TBarNode* node = FindCustomerNode(recordNo);
    // An existing node under another group is moved last under the record's group; a new record
    // gets a node only in a made group.
    if (!node) {
        if (m_made.contains(group))
            AddCustomerNode(group, customer);
    } else if (node->Parent() != group)
        m_bar->MoveNode(node, group, amAddChildLast);
}

// ---- messages ----

void TAddressBookPage::ShowResult(const TAddressResult& r) const
{
    // Only refusals that carry a message are shown; success and silent refusals show nothing.
    if (!r.ok && !r.message.isEmpty())
        TSkinMessage::Show(m_owner, r.message);
}

bool TAddressBookPage::Ask(const QString& text) const
{
    // True only for a Yes answer; any other answer counts as no.
    return TSkinMessage::Show(m_owner, text, TMessageKind::Question) == mrYes;
}
