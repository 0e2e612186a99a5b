// The address-book tree: loading and following the model (see AddressBookPage.h).
#include "mainwindow/AddressBookPage.h"

#include "core/QvDb.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>

TAddressBookPage::TAddressBookPage(QWidget* owner, TUCGroupBar* bar)
    : QObject(owner), m_owner(owner), m_bar(bar)
{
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
        if (!node || !node->IsMember() || !m_book)
            return;
        if (auto customer = m_book->Customer(NodeNumber(node)); customer && OnCustomerDblClick)
            OnCustomerDblClick(*customer);
    };
}

TAddressBookPage::~TAddressBookPage()
{
    if (m_loader.joinable())
        m_loader.join();
}

void TAddressBookPage::SetDatabase(TQvDatabase* db, const QString& connection)
{
    if (m_loader.joinable())
        m_loader.join();
    ++m_generation;
    m_loading = false;
    m_db = db;
    m_book.reset();
    if (m_bar)
        m_bar->Clear();
    if (!db)
        return;
    m_book = std::make_unique<TAddressBook>(*db, connection, this);
    Observe();
}

void TAddressBookPage::LoadAddressBook()
{
    if (!m_book || !m_db)
        return;
    if (m_loader.joinable())
        m_loader.join();
    if (m_bar) {
        m_bar->setEnabled(false);
        m_bar->Clear();
    }
    m_loading = true;
    const int generation = ++m_generation;
    QPointer<TAddressBookPage> self(this);
    TQvDatabase* db = m_db;
    const QString connection = m_book->Connection();
    m_loader = std::thread([self, db, connection, generation] {
        auto data = std::make_shared<TAddressBookData>(TAddressBook::Read(*db, connection));
        TQvDatabase::CloseThreadConnections();
        mainthread::Post([self, data, generation] {
            if (TAddressBookPage* page = self.data())
                page->FinishLoad(generation, std::move(*data));
        });
    });
}

void TAddressBookPage::FinishLoad(int generation, TAddressBookData data)
{
    if (generation != m_generation || !m_book)
        return;
    m_loading = false;
    m_book->Apply(std::move(data)); // fills the tree through reset()
    if (m_bar)
        m_bar->setEnabled(true);
    emit loaded();
}

void TAddressBookPage::ReloadAddressBook()
{
    if (!m_book)
        return;
    if (m_loader.joinable())
        m_loader.join();
    ++m_generation;
    m_loading = false;
    m_book->Load();
    if (m_bar)
        m_bar->setEnabled(true);
    emit loaded();
}

int TAddressBookPage::NodeNumber(const TBarNode* node)
{
    return node ? node->Data.ID().toInt() : 0;
}

TBarNode* TAddressBookPage::GroupNode(int id) const
{
    return m_bar && id ? m_bar->FindGroupByID(QString::number(id)) : nullptr;
}

TBarNode* TAddressBookPage::CustomerNode(int recordNo) const
{
    return m_bar && recordNo ? m_bar->FindMemberNode(QString::number(recordNo)) : nullptr;
}

int TAddressBookPage::CustomerImage(const TCustomerUser& customer) const
{
    const int count = m_bar && m_bar->SmallImages() ? m_bar->SmallImages()->Count() : 0;
    return qMax(0, count - (customer.Sex != 0 ? 8 : 7));
}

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
    TAddressBook* b = m_book.get();
    connect(b, &TAddressBook::reset, this, [this] { FillTree(); });
    connect(b, &TAddressBook::groupAdded, this, [this](int id) { PlaceGroupNode(id); });
    connect(b, &TAddressBook::groupMoved, this, [this](int id) { PlaceGroupNode(id); });
    connect(b, &TAddressBook::groupRenamed, this, [this](int id) {
        if (TBarNode* node = GroupNode(id))
            m_bar->SetNodeCaption(node, TAddressBook::CaptionOf(m_book->Group(id)->Name));
    });
    connect(b, &TAddressBook::groupRemoved, this, [this](int id) {
        if (TBarNode* node = GroupNode(id))
            m_bar->DeleteGroup(node);
    });
    connect(b, &TAddressBook::groupsMerged, this, [this](int source, int target) {
        TBarNode* s = GroupNode(source);
        TBarNode* t = GroupNode(target);
        if (s && t)
            m_bar->MergeGroup(s, t);
        else
            FillTree();
    });
    connect(b, &TAddressBook::customerAdded, this, [this](int recordNo) { PlaceCustomerNode(recordNo); });
    connect(b, &TAddressBook::customerMoved, this,
            [this](int recordNo, int) { PlaceCustomerNode(recordNo); });
    connect(b, &TAddressBook::customerChanged, this, [this](int recordNo) {
        auto customer = m_book->Customer(recordNo);
        TBarNode* node = CustomerNode(recordNo);
        if (!customer || !node)
            return;
        m_bar->SetNodeCaption(node, TAddressBook::CaptionOf(customer->Name));
        m_bar->SetNodeImageIndex(node, CustomerImage(*customer));
    });
    connect(b, &TAddressBook::customerRemoved, this, [this](int recordNo, int) {
        if (TBarNode* node = CustomerNode(recordNo))
            m_bar->DeleteMember(node);
    });
}

void TAddressBookPage::FillTree()
{
    if (!m_bar || !m_book)
        return;
    m_bar->Clear();
    for (int id : m_book->Subgroups(0))
        AddGroupNodes(nullptr, id);
}

void TAddressBookPage::AddGroupNodes(TBarNode* parentNode, int group)
{
    const TAddressGroup* g = m_book->Group(group);
    TGroupBarNodeData* data = nullptr;
    TBarNode* node = m_bar->AddSubGroup(TAddressBook::CaptionOf(g->Name), &data, parentNode);
    if (!node)
        return;
    m_bar->SetNodeID(node, QString::number(group));
    for (int c : m_book->CustomersOf(group))
        AddCustomerNode(node, m_book->Customer(c));
    for (int sub : m_book->Subgroups(group))
        AddGroupNodes(node, sub);
}

TBarNode* TAddressBookPage::AddCustomerNode(TBarNode* groupNode,
                                            const std::shared_ptr<TCustomerUser>& customer)
{
    TGroupBarNodeData* data = nullptr;
    TBarNode* node = m_bar->AddMember(groupNode, TAddressBook::CaptionOf(customer->Name), &data);
    if (!node)
        return nullptr;
    data->ItemKind = itemkind::Customer;
    data->ItemData = customer;
    m_bar->SetNodeID(node, QString::number(customer->RecordNo));
    m_bar->SetNodeImageIndex(node, CustomerImage(*customer));
    return node;
}

void TAddressBookPage::PlaceGroupNode(int id)
{
    const TAddressGroup* g = m_book->Group(id);
    if (!g || !m_bar)
        return;
    TBarNode* parent = g->Parent ? GroupNode(g->Parent) : nullptr;
    if (g->Parent && !parent)
        return FillTree();
    TBarNode* node = GroupNode(id);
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
    if (g->Parent == 0 && !top.isEmpty() && m_book->Group(top.last())->Name == TAddressBook::Blacklist)
        if (TBarNode* black = GroupNode(top.last()); black && black != node)
            m_bar->MoveNode(black, m_bar->Root(), amAddChildLast);
}

void TAddressBookPage::PlaceCustomerNode(int recordNo)
{
    auto customer = m_book->Customer(recordNo);
    TBarNode* group = customer ? GroupNode(customer->GroupNo) : nullptr;
    if (!group)
        return;
    TBarNode* node = CustomerNode(recordNo);
    if (!node)
        AddCustomerNode(group, customer);
    else if (node->Parent() != group)
        m_bar->MoveNode(node, group, amAddChildLast);
}

// ---- messages ----

void TAddressBookPage::ShowResult(const TAddressResult& r) const
{
    if (!r.ok && !r.message.isEmpty())
        TSkinMessage::Show(m_owner, r.message);
}

bool TAddressBookPage::Ask(const QString& text) const
{
    return TSkinMessage::Show(m_owner, text, TMessageKind::Question) == mrYes;
}
