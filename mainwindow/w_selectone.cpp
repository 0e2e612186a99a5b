/*
 * Builds two read-only trees of phone numbers, colleagues and address-book customers, from group
 * bars, and lets the user pick one leaf number. FillNumberTree walks each bar's group tree depth
 * first through AddGroup, producing group, then member name, then number rows. The trees are
 * filled once, on the first show. A double-click or "选择" passes the current item to Accept, which
 * stores the number and closes the dialog with accept().
 */
#include "mainwindow/w_selectone.h"

#include "core/ContactRecords.h"
#include "mainwindow/GroupTree.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/Gbk.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

// Byte comparison in GBK. "13912345678" starts with '1', below '9', so it passes. "9" is equal, so
// it passes. "95" is longer with the same first byte, so it is greater and fails. A name such as
// "Sales" fails because 'S' is above '9'.
bool IsPickableNumberNode(bool hasParent, bool hasChildren, const QString& text)
{
    return hasParent && !hasChildren && gbk::encode(text) <= QByteArray("9");
}

namespace {

// Walks the sibling chain starting at group. Each group becomes a node under parent, or at top
// level when parent is null. Its subgroups are added by recursion after its own members.
void AddGroup(QTreeWidget* tree, QTreeWidgetItem* parent, TUCGroupBar* bar, const TGroupNode* group)
{
    for (; group; group = group->NextSibling) {
        auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        node->setText(0, group->Caption);
        if (group->TreeNode) {
            TMemberList members;
            bar->GetMemberList(members, group->TreeNode, false);
            for (const TMemberEntry& member : members) {
                QString name;
                QStringList numbers;
                // Members whose data is neither a friend nor a customer add no row at all.
                if (const TFriendUser* colleague = AsFriend(member.Data)) {
                    name = colleague->Name;
                    numbers = {colleague->Mobile, colleague->Phone};
                } else if (const TCustomerUser* customer = AsCustomer(member.Data)) {
                    name = customer->Name;
                    numbers = {customer->Mobile, customer->Phone};
                } else {
                    continue;
                }
                auto* item = new QTreeWidgetItem(node);
                item->setText(0, name);
                // Only numbers longer than 8 characters become leaves. "12345678" is skipped and
                // "010-12345678" is kept. A member with no such number stays a leaf under its
                // group, and IsPickableNumberNode then judges that leaf by its name.
                for (const QString& number : numbers)
                    if (number.size() > 8)
                        (new QTreeWidgetItem(item))->setText(0, number);
            }
        }
        AddGroup(tree, node, bar, group->FirstChild);
    }
}

} // namespace

void FillNumberTree(QTreeWidget* tree, TUCGroupBar* bar)
{
    tree->setUpdatesEnabled(false);
    tree->clear();
    // A null bar, or a bar with no group tree, leaves the tree cleared and empty.
    if (bar)
        if (TGroupTree* groups = bar->BuildGroupTree())
            AddGroup(tree, nullptr, bar, groups->GetFirstGroup());
    tree->expandAll();
    tree->setUpdatesEnabled(true);
}

TForm_selectone::TForm_selectone(TUCGroupBar* colleagues, TUCGroupBar* customers, QWidget* owner)
    : QDialog(owner), m_colleagues(colleagues), m_customers(customers)
{
    setWindowTitle(QStringLiteral("请选择一个电话号码"));
    resize(304, 413);
    auto* layout = new QVBoxLayout(this);
    Tabs = new QTabWidget(this);
    ColleagueTree = new QTreeWidget(Tabs);
    CustomerTree = new QTreeWidget(Tabs);
    for (QTreeWidget* tree : {ColleagueTree, CustomerTree}) {
        tree->setHeaderHidden(true);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The lambda captures tree, so one handler serves both tabs and always reads the tree that
        // was clicked.
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, tree] { TreeView1DblClick(tree); });
    }
    Tabs->addTab(ColleagueTree, QStringLiteral("即时通讯录"));
    Tabs->addTab(CustomerTree, QStringLiteral("通讯录"));
    layout->addWidget(Tabs, 1);
    auto* buttons = new QHBoxLayout;
    auto* choose = new QPushButton(QStringLiteral("选择"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setToolTip(QStringLiteral("清空接受号码或者内容"));
    connect(choose, &QPushButton::clicked, this, [this] { Button8Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { Button7Click(); });
    buttons->addStretch();
    buttons->addWidget(choose);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

void TForm_selectone::showEvent(QShowEvent* event)
{
    // m_filled is set inside FormShow, so later shows keep the trees exactly as first built.
    if (!m_filled)
        FormShow();
    QDialog::showEvent(event);
}

void TForm_selectone::FormShow()
{
    m_filled = true;
    FillNumberTree(ColleagueTree, m_colleagues);
    FillNumberTree(CustomerTree, m_customers);
}

bool TForm_selectone::Accept(QTreeWidgetItem* item)
{
    // Rejects a null item and group rows. It also rejects top-level rows, which have no parent,
    // and any row with children, such as a name with numbers under it.
    if (!item || !IsPickableNumberNode(item->parent() != nullptr, item->childCount() > 0, item->text(0)))
        return false;
    SelectedNumber = item->text(0);
    accept();
    return true;
}

void TForm_selectone::TreeView1DblClick(QTreeWidget* tree)
{
    Accept(tree->currentItem());
}

void TForm_selectone::Button8Click()
{
    // Tab index 0 is the colleague tree because it was added first in the constructor.
    Accept((Tabs->currentIndex() == 0 ? ColleagueTree : CustomerTree)->currentItem());
}

void TForm_selectone::Button7Click()
{
    // Cleared before reject() so the opener reads an empty SelectedNumber after a cancel.
    SelectedNumber.clear();
    reject();
}
