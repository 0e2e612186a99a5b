// The 通讯录 page's tree follows the address book: the load off the main thread, the group
// and customer commands of both menus (questions answered by a responder), and drops.
#include "core/QvDb.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/uGroupTreeView.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/MessageBox.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/TestDatabase.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using clienttest::WaitFor;

namespace {

class AddressBookPage : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("page")));
        ASSERT_TRUE(db->OpenUser());
        TSkinMessage::SetResponder([this](TMessageKind kind, const QString& text) {
            shown << text;
            return kind == TMessageKind::Question ? answer : mrOk;
        });
        bar = new TUCGroupBar(&owner);
        bar->SetAcceptDrop(true);
        bar->SetDragAllowed(true);
        page = new TAddressBookPage(&owner, bar);
        page->AskText = [this](const QString&, const QString&, QString* text) {
            *text = typed;
            return true;
        };
        page->OpenEditor = [this](TAddressBook&, int group, int recordNo) { opened = {group, recordNo}; };
        page->SetDatabase(db.get(), db->UserConnection);
        // Customers in 我的客户 (1), a nested group under it.
        for (int i = 1; i <= 3; ++i)
            db->Exec(db->UserConnection,
                     QStringLiteral("insert into 用户表(姓名,手机,组别,性别) values(?,?,1,?)"),
                     {QStringLiteral("客户%1").arg(i), QStringLiteral("1380000000%1").arg(i), i % 2});
        db->Exec(db->UserConnection,
                 QStringLiteral("insert into 目录表(目录名称,上级目录) values('子组',1)"));
        page->LoadAddressBook();
        ASSERT_TRUE(WaitFor([&] { return !page->Loading(); }));
    }
    void TearDown() override { TSkinMessage::SetResponder(nullptr); }

    QStringList captions(TBarNode* parent) const
    {
        QStringList list;
        if (!parent)
            parent = bar->Root();
        for (int i = 0; i < parent->ChildCount(); ++i)
            list << parent->Child(i)->Data.Caption;
        return list;
    }
    QAction* action(QMenu* menu, const char* name)
    {
        for (QAction* a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        return nullptr;
    }

    QWidget owner;
    TUCGroupBar* bar = nullptr;
    TAddressBookPage* page = nullptr;
    QStringList shown;
    int answer = mrYes;
    QString typed;
    QPair<int, int> opened{-1, -1};
};

TEST_F(AddressBookPage, TheLoadFillsTheTreeCustomersBeforeSubgroups)
{
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(captions(nullptr), (QStringList{"我的客户", "新名单", "黑名单"}));
    TBarNode* mine = page->GroupNode(1);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(captions(mine), (QStringList{"客户1", "客户2", "客户3", "子组"}));
    TBarNode* c1 = mine->Child(0);
    EXPECT_EQ(c1->Data.ItemKind, itemkind::Customer);
    ASSERT_NE(AsCustomer(c1->Data.ItemData), nullptr);
    EXPECT_EQ(AsCustomer(c1->Data.ItemData)->Mobile, QStringLiteral("13800000001"));
}

// A group's customers get their nodes when the group opens or one of them is looked up; the
// group counts them meanwhile, and nodes placed before that are never made twice.
TEST_F(AddressBookPage, CustomerNodesAreMadeWhenFirstNeeded)
{
    TBarNode* mine = bar->FindGroupByID(QStringLiteral("1"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(captions(mine), QStringList{"子组"});
    EXPECT_EQ(bar->Model()->data(bar->Model()->IndexOf(mine)).toString(), QStringLiteral("我的客户  [3]"));
    bar->Expand(mine);
    EXPECT_EQ(captions(mine), (QStringList{"客户1", "客户2", "客户3", "子组"}));
    EXPECT_EQ(bar->Model()->data(bar->Model()->IndexOf(mine)).toString(), QStringLiteral("我的客户  [3]"));

    // Added to a group never opened: found through the tree's lookup, under its group.
    TCustomerUser added;
    added.GroupNo = 2;
    added.Name = QStringLiteral("新的");
    added.Mobile = QStringLiteral("13900000001");
    const TAddressResult r = page->Book()->AddCustomer(added);
    ASSERT_TRUE(r.ok);
    TBarNode* other = bar->FindGroupByID(QStringLiteral("2"));
    EXPECT_EQ(bar->Model()->data(bar->Model()->IndexOf(other)).toString(), QStringLiteral("新名单  [1]"));
    TBarNode* node = bar->FindMemberNode(QString::number(r.id));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Parent(), other);
    EXPECT_EQ(captions(other), QStringList{"新的"});

    // Moved from an open group into one never opened (黑名单, 3): the node goes along and
    // stays single once that group opens; a search hit there is found too.
    const int first = mine->Child(0)->Data.ID().toInt();
    ASSERT_TRUE(page->Book()->MoveCustomer(first, 3).ok);
    TBarNode* black = bar->FindGroupByID(QStringLiteral("3"));
    EXPECT_EQ(captions(black), QStringList{"客户1"});
    EXPECT_EQ(page->GroupNode(3), black);
    EXPECT_EQ(captions(black), QStringList{"客户1"});
    EXPECT_EQ(captions(mine), (QStringList{"客户2", "客户3", "子组"}));

    // Merged into a group never opened: the target makes only the customers it lacks.
    const int sub = page->Book()->Subgroups(1).first();
    ASSERT_TRUE(page->Book()->MoveCustomer(mine->Child(0)->Data.ID().toInt(), sub).ok);
    TBarNode* subNode = page->GroupNode(sub);
    EXPECT_EQ(captions(subNode), QStringList{"客户2"});
    const TAddressResult group = page->Book()->AddGroup(0, QStringLiteral("合并"));
    ASSERT_TRUE(group.ok);
    page->MergeGroup(subNode, bar->FindGroupByID(QString::number(group.id)));
    EXPECT_EQ(page->GroupNode(sub), nullptr);
    EXPECT_EQ(captions(page->GroupNode(group.id)), QStringList{"客户2"});
    EXPECT_EQ(page->CustomerNode(first)->Parent(), black);
}

TEST_F(AddressBookPage, GroupCommandsChangeTableAndTree)
{
    typed = QStringLiteral("新客户");
    page->mi_NewRootClick();
    EXPECT_EQ(captions(nullptr), (QStringList{"我的客户", "新名单", "新客户", "黑名单"}));
    page->mi_NewRootClick();
    EXPECT_EQ(shown.last(), QStringLiteral("组名新客户已经存在"));
    typed.clear();
    page->mi_NewRootClick();
    EXPECT_EQ(shown.last(), QStringLiteral("空组名不允许添加"));

    // Rename through a selected customer: its group is renamed.
    TBarNode* mine = page->GroupNode(1);
    bar->SelectNode(mine->Child(0));
    typed = QStringLiteral("老客户");
    page->mi_ModifyGroupNameClick();
    EXPECT_EQ(mine->Data.Caption, QStringLiteral("老客户"));

    // Move 子组 under 新名单 (No keeps it where it is), then merge 新名单 into 老客户.
    TBarNode* sub = page->GroupNode(page->Book()->Subgroups(1).first());
    answer = mrNo;
    EXPECT_FALSE(page->MoveGroup(sub, page->GroupNode(2)));
    EXPECT_EQ(sub->Parent(), mine);
    answer = mrYes;
    EXPECT_FALSE(page->MoveGroup(mine, sub)); // under its own subgroup: nothing, no question
    const int questions = shown.size();
    EXPECT_TRUE(page->MoveGroup(sub, page->GroupNode(2)));
    EXPECT_EQ(shown.size(), questions + 1);
    EXPECT_EQ(sub->Parent(), page->GroupNode(2));
    page->MergeGroup(page->GroupNode(2), mine);
    EXPECT_EQ(page->GroupNode(2), nullptr);
    EXPECT_EQ(sub->Parent(), mine);

    // Deleting the selected group takes its customers.
    bar->ClearSelection();
    bar->SelectNode(mine);
    page->mi_DeleteGroupClick();
    EXPECT_EQ(page->GroupNode(1), nullptr);
    EXPECT_EQ(
        db->LookupValue(db->UserConnection, QStringLiteral("用户表"), -1, {}, QStringLiteral("count(*)")), 0);
}

TEST_F(AddressBookPage, MenusShowTheEntriesOfTheSelection)
{
    QMenu* menu = page->PopupMenu1();
    bar->ClearSelection();
    page->PopupMenu1Popup();
    EXPECT_FALSE(action(menu, "mi_NewCustomer")->isVisible());
    EXPECT_TRUE(action(menu, "mi_NewRoot")->isVisible());
    EXPECT_TRUE(action(menu, "mi_CheckOutAllCustomer")->isVisible());
    bar->SelectNode(page->GroupNode(1));
    page->PopupMenu1Popup();
    EXPECT_TRUE(action(menu, "mi_NewCustomer")->isVisible());
    EXPECT_FALSE(action(menu, "mi_CheckOutAllCustomer")->isVisible());
    EXPECT_EQ(action(menu, "mi_CheckOutCustomer")->text(), QStringLiteral("导出当前组用户"));
    auto* moveMenu = menu->findChild<QMenu*>(QStringLiteral("mi_GroupMoveTo"));
    QStringList entries;
    for (QAction* a : moveMenu->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{"我的客户", "      子组", "新名单", "黑名单"}));

    // The customer menu moves the selected customer after asking.
    bar->ClearSelection();
    TBarNode* customer = page->GroupNode(1)->Child(0);
    bar->SelectNode(customer);
    page->PopupMenu2Popup();
    auto* customerMove = page->PopupMenu2()->findChild<QMenu*>(QStringLiteral("mi_CustomerMoveTo"));
    ASSERT_EQ(customerMove->actions().size(), 4);
    customerMove->actions().at(3)->trigger(); // 黑名单
    EXPECT_EQ(shown.last(), QStringLiteral("是否移动到黑名单?"));
    EXPECT_EQ(customer->Parent(), page->GroupNode(3));

    // New customer: the editor opens on the selected customer's group.
    page->mi_NewCustomerClick();
    EXPECT_EQ(opened, qMakePair(3, 0));
    bar->ClearSelection();
    page->mi_NewCustomerClick();
    EXPECT_EQ(shown.last(), QStringLiteral("请选择要添加名单的组"));
}

TEST_F(AddressBookPage, DroppedCustomersGoUnderTheTargetGroupInTableAndTree)
{
    TBarNode* mine = page->GroupNode(1);
    bar->SelectNode(mine->Child(0));
    bar->SelectNode(mine->Child(1), true);
    const QString id0 = mine->Child(0)->Data.ID(), id1 = mine->Child(1)->Data.ID();
    // Dropped between rows, beside the group: they still belong inside it.
    ASSERT_TRUE(bar->DropNodes(bar->Tree(), page->GroupNode(2), amInsertAfter));
    TBarNode* other = page->GroupNode(2);
    EXPECT_EQ(captions(other), (QStringList{"客户1", "客户2"}));
    EXPECT_EQ(db->LookupValue(db->UserConnection, QStringLiteral("用户表"), -1,
                              QStringLiteral("记录编号=") + id0, QStringLiteral("组别")),
              2);
    EXPECT_EQ(page->Book()->Customer(id1.toInt())->GroupNo, 2);
    // After a reload (a restart) the tree is the same.
    page->ReloadAddressBook();
    EXPECT_EQ(captions(page->GroupNode(2)), (QStringList{"客户1", "客户2"}));
}

TEST_F(AddressBookPage, DeletingTheSelectedCustomerAsks)
{
    TBarNode* mine = page->GroupNode(1);
    bar->SelectNode(mine->Child(1));
    answer = mrNo;
    page->N4Click();
    EXPECT_EQ(shown.last(), QStringLiteral("是否真的删除客户2的数据?"));
    EXPECT_EQ(mine->ChildCount(), 4);
    answer = mrYes;
    page->N4Click();
    EXPECT_EQ(captions(mine), (QStringList{"客户1", "客户3", "子组"}));
}

TEST_F(AddressBookPage, SmsEntriesAddressTheCustomersOfTheNodeOrSelection)
{
    QList<QStringList> sent; // per window: the customers' names, then the kind
    page->OpenSms = [&sent](const QList<std::shared_ptr<TCustomerUser>>& customers, int kind) {
        QStringList names;
        for (const auto& c : customers)
            names << c->Name;
        sent << (names << QString::number(kind));
    };
    TCustomerUser fourth;
    fourth.GroupNo = page->Book()->Subgroups(1).first();
    fourth.Name = QStringLiteral("客户4");
    fourth.Mobile = QStringLiteral("13800000004");
    ASSERT_TRUE(page->Book()->AddCustomer(fourth).ok);
    TBarNode* mine = page->GroupNode(1);
    const QStringList all{"客户1", "客户2", "客户3", "客户4", "0"};

    bar->OnNodeDblClick(bar, mine->Child(1)); // a customer
    bar->OnNodeDblClick(bar, mine);           // a group: its subgroups included
    bar->ClearSelection();
    bar->SelectNode(mine->Child(2));
    action(page->PopupMenu2(), "mi_CustomerSms")->trigger();
    page->PopupMenu2Popup();
    EXPECT_FALSE(action(page->PopupMenu2(), "mi_CustomerVoiceSms")->isEnabled()); // no right
    page->VoiceSmsEnabled = [] { return true; };
    page->PopupMenu2Popup();
    action(page->PopupMenu2(), "mi_CustomerVoiceSms")->trigger();
    action(page->PopupMenu1(), "mi_SendSms")->trigger(); // one node: its whole group
    bar->ClearSelection();
    action(page->PopupMenu1(), "mi_SendSms")->trigger(); // none: everybody
    EXPECT_EQ(sent, (QList<QStringList>{{"客户2", "0"}, all, {"客户3", "0"}, {"客户3", "1"}, all, all}));

    // The phone: disabled without the right; with it the customer's mobile, which the
    // feature check refuses.
    bar->SelectNode(mine->Child(2));
    page->PopupMenu2Popup();
    QAction* phone = action(page->PopupMenu2(), "mi_CustomerPhone");
    EXPECT_FALSE(phone->isEnabled());
    QStringList checked;
    page->PhoneEnabled = [] { return true; };
    page->CheckFeature = [&checked](const QString& feature) {
        checked << feature;
        return false;
    };
    page->PopupMenu2Popup();
    EXPECT_TRUE(phone->isEnabled());
    ASSERT_EQ(phone->menu()->actions().size(), 1);
    EXPECT_EQ(phone->menu()->actions().front()->text(), QStringLiteral("13800000003"));
    phone->menu()->actions().front()->trigger();
    EXPECT_EQ(checked, QStringList{"VOIP"});
}

TEST_F(AddressBookPage, ALoadFillsInSlicesAndFollowsAChangeMeanwhile)
{
    const int sub = page->Book()->Subgroups(1).first();
    db->BeginTransaction(db->UserConnection);
    for (int i = 0; i < 300; ++i)
        db->Exec(
            db->UserConnection, QStringLiteral("insert into 用户表(姓名,手机,组别) values(?,?,?)"),
            {QStringLiteral("批量%1").arg(i), QStringLiteral("1370000%1").arg(i, 4, 10, QChar(u'0')), sub});
    db->Commit(db->UserConnection);
    page->SliceMs = 0; // a slice ends after a few nodes
    bool duringLoad = false;
    bool added = false;
    // A customer added between two slices (the tree half built) starts the fill again. Each
    // slice reaches the view as one reset.
    QObject::connect(bar->Tree()->model(), &QAbstractItemModel::modelReset, page, [&] {
        if (added || !page->Loading() || bar->Root()->ChildCount() == 0)
            return;
        added = true;
        QTimer::singleShot(0, page, [&] {
            duringLoad = page->Loading() && !bar->isEnabled();
            TCustomerUser late;
            late.GroupNo = 1;
            late.Name = QStringLiteral("新来的");
            late.Mobile = QStringLiteral("13900000000");
            EXPECT_TRUE(page->Book()->AddCustomer(late).ok);
        });
    });
    QSignalSpy loaded(page, &TAddressBookPage::loaded);
    page->LoadAddressBook();
    ASSERT_TRUE(WaitFor([&] { return !page->Loading(); }));
    EXPECT_TRUE(duringLoad);
    EXPECT_EQ(loaded.size(), 1);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(captions(page->GroupNode(1)), (QStringList{"客户1", "客户2", "客户3", "新来的", "子组"}));
    EXPECT_EQ(page->GroupNode(sub)->ChildCount(), 300);
    EXPECT_EQ(captions(nullptr), (QStringList{"我的客户", "新名单", "黑名单"}));

    // Loaded again over the full tree: the old nodes go at once, none stays twice.
    page->LoadAddressBook();
    EXPECT_EQ(bar->Root()->ChildCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return !page->Loading(); }));
    EXPECT_EQ(captions(nullptr), (QStringList{"我的客户", "新名单", "黑名单"}));
    EXPECT_EQ(captions(page->GroupNode(1)), (QStringList{"客户1", "客户2", "客户3", "新来的", "子组"}));
    EXPECT_EQ(page->GroupNode(sub)->ChildCount(), 300);
    EXPECT_EQ(loaded.size(), 2);
}

TEST_F(AddressBookPage, ExportAllWritesEveryCustomer)
{
    QTemporaryDir dir;
    QString proposed;
    page->AskSaveFile = [&](const QString&, const QString& name, const QString&) {
        proposed = name;
        return dir.filePath(QStringLiteral("all"));
    };
    bar->ClearSelection();
    page->PopupMenu1Popup();
    action(page->PopupMenu1(), "mi_CheckOutAllCustomer")->trigger();
    EXPECT_EQ(proposed, QStringLiteral("我的所有客户.xlsx"));
    EXPECT_EQ(shown.last(), QStringLiteral("共导出3项资料。"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("all.xlsx"))));
}

} // namespace
