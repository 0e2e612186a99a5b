// The address-book tree's two menus and the group and customer commands (see
// AddressBookPage.h). Every command asks what it must, lets the model change the table and
// shows the model's refusal; the tree follows the model.
#include "conversations/ConversationServices.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/uUCGroupBar.h"
#include "platform/MessageBox.h"
#include "services/fax/FaxServices.h"
#include "services/imports/ImportService.h"
#include "services/mms/MmsServices.h"

#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSet>

namespace {

// Adds a captioned action and gives it an object name, so the popup handlers can later show, hide
// or retitle it by that name instead of by its position.
QAction* entry(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    return a;
}

// The menu's own entry of that name (a submenu's entry included).
QAction* find(QMenu* menu, const char* name)
{
    // Scans only the menu's direct actions. A submenu is matched through its menuAction, which is
    // why BuildMenus gives that action the submenu's name. Returns null when nothing matches, and
    // several callers dereference the result unchecked, so they depend on BuildMenus having
    // created that name.
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

} // namespace

// Creates both context menus once. m_menu1 holds the group, export and import commands; m_menu2
// holds the commands on the selected customer. Each slot only gathers the selection and hands it
// to a command method or a service. Which entries are visible or enabled is worked out each time a
// menu opens.
void TAddressBookPage::BuildMenus()
{
    m_menu1 = new QMenu(m_owner);
    m_menu1->setObjectName(QStringLiteral("PopupMenu1"));
    // Sends to whatever SelectionCustomers returns: the whole book with nothing selected, the
    // current group with one node selected, and the de-duplicated union otherwise. The mode 0 here
    // matches SmsToAddressEntry, while the customer menu's voice entry passes 1.
    connect(entry(m_menu1, "mi_SendSms", QStringLiteral("发送短信")), &QAction::triggered, this, [this] {
        if (!m_book || !OpenSms)
            return;
        QList<std::shared_ptr<TCustomerUser>> customers;
        for (int id : SelectionCustomers())
            customers << m_book->Customer(id);
        OpenSms(customers, 0);
    });
    // Gathers customers the same way as the SMS entry. It passes false, whereas the
    // single-customer fax entry in m_menu2 passes true.
    connect(entry(m_menu1, "mi_SendFax", QStringLiteral("发送传真")), &QAction::triggered, this, [this] {
        if (!m_book)
            return;
        QList<std::shared_ptr<TCustomerUser>> customers;
        for (int id : SelectionCustomers())
            customers << m_book->Customer(id);
        OpenSendFaxToCustomers(m_owner, customers, false);
    });
    connect(entry(m_menu1, "mi_NewCustomer", QStringLiteral("添加新名单")), &QAction::triggered, this,
            [this] { mi_NewCustomerClick(); });
    connect(entry(m_menu1, "mi_NewRoot", QStringLiteral("添加组")), &QAction::triggered, this,
            [this] { mi_NewRootClick(); });
    // CurrentGroup falls back to a selected customer's parent, so this also adds a subgroup when a
    // customer is selected.
    connect(entry(m_menu1, "mi_NewChildRoot", QStringLiteral("添加分组")), &QAction::triggered, this,
            [this] { AddSubGroup(CurrentGroup()); });
    connect(entry(m_menu1, "mi_ModifyGroupName", QStringLiteral("修改组名")), &QAction::triggered, this,
            [this] { mi_ModifyGroupNameClick(); });
    connect(entry(m_menu1, "mi_DeleteGroup", QStringLiteral("删除")), &QAction::triggered, this,
            [this] { mi_DeleteGroupClick(); });
    // Both submenus are left empty here; PopupMenu1Popup clears and refills them from the book's
    // group tree every time m_menu1 opens.
    m_moveMenu = m_menu1->addMenu(QStringLiteral("当前组移动到..."));
    m_moveMenu->setObjectName(QStringLiteral("mi_GroupMoveTo"));
    // The menu action carries the same name as the submenu, so find() and the hide list in
    // PopupMenu1Popup can hide the whole submenu entry.
    m_moveMenu->menuAction()->setObjectName(QStringLiteral("mi_GroupMoveTo"));
    m_mergeMenu = m_menu1->addMenu(QStringLiteral("当前组合并到..."));
    m_mergeMenu->setObjectName(QStringLiteral("mi_GroupMergeTo"));
    m_mergeMenu->menuAction()->setObjectName(QStringLiteral("mi_GroupMergeTo"));
    // Named so that the multi-selection case can hide this separator together with the export-all
    // and import entries.
    m_menu1->addSeparator()->setObjectName(QStringLiteral("mi_ExportSeparator"));
    connect(entry(m_menu1, "mi_CheckOutCustomer", QStringLiteral("导出")), &QAction::triggered, this,
            [this] { ExportCustomers(false); });
    connect(entry(m_menu1, "mi_CheckOutAllCustomer", QStringLiteral("导出所有用户")), &QAction::triggered,
            this, [this] { ExportCustomers(true); });
    // Both import entries need the database and the book's connection. Their completion callback
    // reloads the whole book synchronously through ReloadAddressBook.
    connect(entry(m_menu1, "mi_Importwizard", QStringLiteral("导入向导")), &QAction::triggered, this, [this] {
        if (m_db && m_book)
            OpenCustomerImport(m_owner, *m_db, m_book->Connection(), [this] { ReloadAddressBook(); });
    });
    connect(entry(m_menu1, "mi_PelgramImport", QStringLiteral("Pelgram数据导入")), &QAction::triggered, this,
            [this] {
                if (m_db && m_book)
                    OpenPelgramImport(m_owner, *m_db, m_book->Connection(), [this] { ReloadAddressBook(); });
            });
    // Visibility and the contents of the move and merge submenus depend on the selection at the
    // moment of opening, so they are recomputed on every aboutToShow.
    connect(m_menu1, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });

    m_menu2 = new QMenu(m_owner);
    m_menu2->setObjectName(QStringLiteral("PopupMenu2"));
    connect(entry(m_menu2, "mi_CustomerSms", QStringLiteral("发送短信")), &QAction::triggered, this,
            [this] { SmsToAddressEntry(); });
    connect(entry(m_menu2, "mi_CustomerFax", QStringLiteral("发送传真")), &QAction::triggered, this, [this] {
        // Each customer entry reads the selected member again and looks up its record by the
        // node's ID. When no record is found, the entry does nothing.
        TBarNode* node = m_bar ? m_bar->GetSelectedMember() : nullptr;
        if (auto customer = node && m_book ? m_book->Customer(NodeNumber(node)) : nullptr)
            OpenSendFaxToCustomers(m_owner, {customer}, true);
    });
    connect(entry(m_menu2, "mi_CustomerVoiceSms", QStringLiteral("发送语音短信")), &QAction::triggered, this,
            [this] {
                TBarNode* node = m_bar ? m_bar->GetSelectedMember() : nullptr;
                auto customer = node && m_book ? m_book->Customer(NodeNumber(node)) : nullptr;
                // Mode 1 is passed here, where the text-SMS entries pass 0.
                if (customer && OpenSms)
                    OpenSms({customer}, 1);
            });
    connect(entry(m_menu2, "mi_CustomerMms", QStringLiteral("发送彩信")), &QAction::triggered, this, [this] {
        TBarNode* node = m_bar ? m_bar->GetSelectedMember() : nullptr;
        auto customer = node && m_book ? m_book->Customer(NodeNumber(node)) : nullptr;
        if (customer)
            OpenMmsWindow(m_owner, QStringLiteral("0"), {TRecipient{customer->Mobile, TItemData(customer)}});
    });
    // Only the empty phone submenu is created here; PopupMenu2Popup fills it with the customer's
    // numbers on each opening.
    QMenu* phone = m_menu2->addMenu(QStringLiteral("网络电话"));
    phone->setObjectName(QStringLiteral("mi_CustomerPhone"));
    phone->menuAction()->setObjectName(QStringLiteral("mi_CustomerPhone"));
    connect(entry(m_menu2, "N3", QStringLiteral("修改名单")), &QAction::triggered, this,
            [this] { EditCustomer(); });
    // Deletion goes through N4Click, which asks for confirmation before it lets the book delete
    // the record.
    connect(entry(m_menu2, "N4", QStringLiteral("删除名单")), &QAction::triggered, this,
            [this] { N4Click(); });
    // Refilled on each opening with the whole group tree, flattened and indented; choosing a group
    // calls CustomerMoveTo with that group's id.
    m_customerMoveMenu = m_menu2->addMenu(QStringLiteral("移动到..."));
    m_customerMoveMenu->setObjectName(QStringLiteral("mi_CustomerMoveTo"));
    m_customerMoveMenu->menuAction()->setObjectName(QStringLiteral("mi_CustomerMoveTo"));
    connect(m_menu2, &QMenu::aboutToShow, this, [this] { PopupMenu2Popup(); });
}

// Walks the group tree depth-first from parent and adds one action per group to menu. Each level
// adds six spaces to the caption's indent, so a group two levels down is indented by twelve
// spaces. When skipMerge is false, the same group is also added to m_mergeMenu, in the same order.
// What an action does depends on the menu being filled: entries in m_moveMenu move groups, and
// entries in any other menu move the selected customer.
void TAddressBookPage::BuildGroupMenus(QMenu* menu, int parent, bool skipMerge, const QString& prefix)
{
    if (!m_book)
        return;
    for (int id : m_book->Subgroups(parent)) {
        const QString caption = prefix + TAddressBook::CaptionOf(m_book->Group(id)->Name);
        if (!skipMerge) {
            // A merge always takes CurrentGroup at the moment of the click as its source;
            // MergeGroup refuses a target that lies within the source.
            QAction* merge = m_mergeMenu->addAction(caption);
            merge->setData(id);
            connect(merge, &QAction::triggered, this,
                    [this, id] { MergeGroup(CurrentGroup(), FindGroupNode(id)); });
        }
        QAction* move = menu->addAction(caption);
        move->setData(id);
        // Slots capture the group id, not the node, and FindGroupNode resolves the node only at
        // click time, because the tree can be rebuilt between opening the menu and choosing an
        // entry.
        if (menu == m_moveMenu)
            connect(move, &QAction::triggered, this, [this, id] {
                TBarNode* target = FindGroupNode(id);
                if (!target)
                    return;
                // With several nodes selected, each one is moved separately, and each MoveGroup
                // call asks for its own confirmation.
                if (m_bar->SelectedCount() == 1) {
                    MoveGroup(CurrentGroup(), target);
                } else {
                    TNodeList nodes;
                    m_bar->GetSelectedNodes(nodes, false);
                    for (TBarNode* node : QList<TBarNode*>(nodes.begin(), nodes.end()))
                        MoveGroup(node, target);
                }
            });
        else
            connect(move, &QAction::triggered, this, [this, id] { CustomerMoveTo(id); });
        // Recursion comes after the group's own entry, so its subgroups follow it directly with a
        // deeper indent.
        BuildGroupMenus(menu, id, skipMerge, QStringLiteral("      ") + prefix);
    }
}

// Starts from every entry visible and the default export caption, then hides entries by selection
// count. With one node selected, export-all is hidden, export is retitled for the current group,
// and both submenus are built. With none selected, the group-specific entries and plain export are
// hidden. With several selected, only SMS, fax, delete, move-to and export stay visible, and no
// merge list is built.
void TAddressBookPage::PopupMenu1Popup()
{
    // Both submenus are cleared even when they stay hidden, so no action from an earlier opening
    // remains with an old group id.
    m_mergeMenu->clear();
    m_moveMenu->clear();
    for (QAction* a : m_menu1->actions())
        a->setVisible(true);
    // Reset on every opening because the one-selection case renames this entry.
    find(m_menu1, "mi_CheckOutCustomer")->setText(QStringLiteral("导出"));
    const int selected = m_bar ? m_bar->SelectedCount() : 0;
    const auto hide = [this](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (QAction* a = find(m_menu1, n))
                a->setVisible(false);
    };
    if (selected == 1) {
        hide({"mi_CheckOutAllCustomer"});
        find(m_menu1, "mi_CheckOutCustomer")->setText(QStringLiteral("导出当前组用户"));
        // This is the only case that fills the merge submenu alongside the move list.
        BuildGroupMenus(m_moveMenu, 0, false, QString());
    } else if (selected == 0) {
        hide({"mi_NewCustomer", "mi_NewChildRoot", "mi_ModifyGroupName", "mi_DeleteGroup", "mi_GroupMergeTo",
              "mi_GroupMoveTo", "mi_CheckOutCustomer"});
    } else {
        hide({"mi_NewCustomer", "mi_NewRoot", "mi_NewChildRoot", "mi_ModifyGroupName", "mi_GroupMergeTo",
              "mi_ExportSeparator", "mi_CheckOutAllCustomer", "mi_Importwizard", "mi_PelgramImport"});
        // Only the move list is built; its slot moves each selected node in turn when more than
        // one is selected.
        BuildGroupMenus(m_moveMenu, 0, true, QString());
    }
}

// Does nothing more than clear the move list when no member is selected. Otherwise it enables
// entries through the account-right callbacks, where an unset callback counts as no right. It then
// lists the customer's numbers under the phone entry and rebuilds the flattened group list for
// moving.
void TAddressBookPage::PopupMenu2Popup()
{
    m_customerMoveMenu->clear();
    if (!m_bar || !m_bar->GetSelectedMember())
        return;
    auto customer = m_book ? m_book->Customer(NodeNumber(m_bar->GetSelectedMember())) : nullptr;
    // The fax, voice SMS and the phone by the account's rights; the fax needs a fax number too.
    find(m_menu2, "mi_CustomerFax")
        ->setEnabled(NetFaxEnabled && NetFaxEnabled() && customer && customer->Fax.size() > 8);
    // Voice SMS depends only on the right, not on any number the customer has.
    find(m_menu2, "mi_CustomerVoiceSms")->setEnabled(VoiceSmsEnabled && VoiceSmsEnabled());
    // The phone's entries list the customer's numbers; each goes to the feature check.
    QAction* phone = find(m_menu2, "mi_CustomerPhone");
    // Cleared before the right is checked, so a customer without a long enough number leaves an
    // empty submenu, which may still be enabled.
    phone->menu()->clear();
    const bool phoneRight = PhoneEnabled && PhoneEnabled();
    phone->setEnabled(phoneRight);
    // Checks phone first, then mobile; each number is listed only if it is longer than eight
    // characters. The slot runs only the VOIP feature check and does not use the number.
    if (phoneRight && customer)
        for (const QString& number : {customer->Phone, customer->Mobile})
            if (number.size() > 8)
                phone->menu()->addAction(number, this, [this] {
                    if (CheckFeature)
                        CheckFeature(QStringLiteral("VOIP"));
                });
    // A customer can move to any group, so the full tree is listed without merge entries.
    BuildGroupMenus(m_customerMoveMenu, 0, true, QString());
}

// ---- groups ----

void TAddressBookPage::mi_NewRootClick()
{
    if (!m_book)
        return;
    // A cancelled dialog leaves the name empty, because AskText clears it. The empty name is still
    // passed on; the book decides whether to accept it, and ShowResult shows any refusal.
    QString name;
    AskText(QStringLiteral("新增组"), QStringLiteral("请输入组名    "), &name);
    // Parent 0 makes a top-level group. The tree node appears through the book's groupAdded
    // signal, not here.
    ShowResult(m_book->AddGroup(0, name));
}

void TAddressBookPage::AddSubGroup(TBarNode* parent)
{
    if (!m_book || !parent)
        return;
    QString name;
    AskText(QStringLiteral("新增组"), QStringLiteral("请输入组名    "), &name);
    ShowResult(m_book->AddGroup(NodeNumber(parent), name));
}

void TAddressBookPage::mi_ModifyGroupNameClick()
{
    // Because CurrentGroup falls back to the selected customer's group, renaming with a customer
    // selected renames that customer's group.
    TBarNode* group = CurrentGroup();
    if (!m_book || !group)
        return;
    QString name;
    AskText(QStringLiteral("修改组名"), QStringLiteral("请输入新组名    "), &name);
    ShowResult(m_book->RenameGroup(NodeNumber(group), name));
}

// Dispatches on the node's kind. Callers check m_book beforehand, because this method does not.
void TAddressBookPage::DeleteNode(TBarNode* node)
{
    if (node->IsMember())
        ShowResult(m_book->DeleteCustomer(NodeNumber(node)));
    else
        ShowResult(m_book->DeleteGroup(NodeNumber(node)));
}

void TAddressBookPage::mi_DeleteGroupClick()
{
    if (!m_book || !m_bar || m_bar->GroupCount() == 0)
        return;
    const int selected = m_bar->SelectedCount();
    // With one node selected, the command deletes CurrentGroup, which is the selected customer's
    // parent when a customer is selected. The confirmation names that group and all its customers.
    if (selected == 1) {
        TBarNode* group = CurrentGroup();
        if (group && Ask(QStringLiteral("是否真的删除组[") + group->Data.Caption +
                         QStringLiteral("]和该组下的所有名单?")))
            DeleteNode(group);
    } else if (selected > 1 && Ask(QStringLiteral("是否真的删除选定的名单?"))) {
        // By number, since deleting a group removes the nodes under it.
        TNodeList nodes;
        m_bar->GetSelectedNodes(nodes, false);
        QList<QPair<bool, int>> targets;
        for (TBarNode* node : nodes)
            targets.append({node->IsMember(), NodeNumber(node)});
        for (const auto& [member, id] : targets) {
            // Each target is checked against the book again before deletion. A customer or
            // subgroup already removed together with an earlier selected group is therefore
            // skipped without a refusal message.
            if (member ? m_book->Customer(id) != nullptr : m_book->Group(id) != nullptr)
                ShowResult(member ? m_book->DeleteCustomer(id) : m_book->DeleteGroup(id));
        }
    }
}

void TAddressBookPage::MergeGroup(TBarNode* source, TBarNode* target)
{
    // Only a group can be merged into a group; a customer on either side returns without asking.
    if (!m_book || !source || !target || source->IsMember() || target->IsMember())
        return;
    const int s = NodeNumber(source), t = NodeNumber(target);
    // Returns silently when IsWithin(t, s) holds; MoveGroup applies the same test before moving a
    // group.
    if (m_book->IsWithin(t, s))
        return;
    if (Ask(QStringLiteral("是否合并到") + target->Data.Caption + QStringLiteral("?")))
        ShowResult(m_book->MergeGroup(s, t));
}

// Returns whether the book accepted the move. It returns false for every early refusal and for a
// declined confirmation. The tree nodes are moved afterwards by the groupMoved and customerMoved
// handlers.
bool TAddressBookPage::MoveGroup(TBarNode* node, TBarNode* target)
{
    if (!m_book || !node || !target || target->IsMember())
        return false;
    const int t = NodeNumber(target);
    if (node->IsGroup() && m_book->IsWithin(t, NodeNumber(node)))
        return false;
    // A customer that is already in the target group is skipped without a question.
    if (node->IsMember() && node->Parent() == target)
        return false;
    if (!Ask(QStringLiteral("是否移动到") + target->Data.Caption + QStringLiteral("?")))
        return false;
    const TAddressResult r =
        node->IsMember() ? m_book->MoveCustomer(NodeNumber(node), t) : m_book->MoveGroup(NodeNumber(node), t);
    ShowResult(r);
    return r.ok;
}

// Handles a drop without any confirmation. The book is asked to move each dropped node, and the
// tree, which has already moved them, is then either rebuilt or corrected.
void TAddressBookPage::MoveDroppedCustomers(TBarNode* target, const QList<TBarNode*>& nodes)
{
    if (!m_book || !target)
        return;
    const int t = NodeNumber(target);
    bool refused = false;
    // Kind and number are recorded before any move, because the move signals can run FillTree and
    // clear the nodes that were dropped.
    QList<QPair<bool, int>> dropped;
    for (TBarNode* node : nodes)
        dropped.append({node->IsMember(), NodeNumber(node)});
    // Every node is attempted even after a refusal, and each refusal's message is shown on its
    // own.
    for (const auto& [member, id] : dropped) {
        const TAddressResult r = member ? m_book->MoveCustomer(id, t) : m_book->MoveGroup(id, t);
        if (!r.ok) {
            refused = true;
            ShowResult(r);
        }
    }
    // The tree moved the nodes itself (beside the target, too, when dropped between rows);
    // where the table refused, the book is shown as it is, else each node goes under its group.
    if (refused)
        return FillTree();
    for (const auto& [member, id] : dropped)
        member ? PlaceCustomerNode(id) : PlaceGroupNode(id);
}

// ---- customers ----

void TAddressBookPage::mi_NewCustomerClick()
{
    if (!m_book || !m_bar)
        return;
    // An empty book and a missing selection get separate messages. The editor receives record
    // number 0 here, whereas EditCustomer passes the existing record.
    if (m_bar->GroupCount() == 0) {
        TSkinMessage::Show(m_owner, QStringLiteral("没有可添加组，请先添加组"));
        return;
    }
    TBarNode* group = CurrentGroup();
    if (!group) {
        TSkinMessage::Show(m_owner, QStringLiteral("请选择要添加名单的组"));
        return;
    }
    if (OpenEditor)
        OpenEditor(*m_book, NodeNumber(group), 0);
}

void TAddressBookPage::EditCustomer(TBarNode* customer)
{
    // With no node passed in, falls back to the selected member; a group node is rejected.
    if (!customer && m_bar)
        customer = m_bar->GetSelectedMember();
    if (!m_book || !customer || !customer->IsMember())
        return;
    auto record = m_book->Customer(NodeNumber(customer));
    if (record && OpenEditor)
        OpenEditor(*m_book, record->GroupNo, record->RecordNo);
}

void TAddressBookPage::N4Click()
{
    TBarNode* node = m_bar ? m_bar->GetSelectedMember() : nullptr;
    auto customer = node && m_book ? m_book->Customer(NodeNumber(node)) : nullptr;
    if (!customer)
        return;
    // Deletes by the record's own number. The node disappears through the customerRemoved handler.
    if (Ask(QStringLiteral("是否真的删除") + customer->Name + QStringLiteral("的数据?")))
        ShowResult(m_book->DeleteCustomer(customer->RecordNo));
}

// Moves only the selected member, however many nodes are selected, after a confirmation that names
// the target's caption.
void TAddressBookPage::CustomerMoveTo(int group)
{
    TBarNode* target = FindGroupNode(group);
    TBarNode* node = m_bar ? m_bar->GetSelectedMember() : nullptr;
    if (!m_book || !target || !node)
        return;
    if (Ask(QStringLiteral("是否移动到") + target->Data.Caption + QStringLiteral("?")))
        ShowResult(m_book->MoveCustomer(NodeNumber(node), group));
}

void TAddressBookPage::SmsToAddressEntry(TBarNode* node)
{
    if (!node && m_bar)
        node = m_bar->GetSelectedMember();
    if (!m_book || !node || !OpenSms)
        return;
    QList<std::shared_ptr<TCustomerUser>> customers;
    // A customer node sends to that one customer. A group node sends to the book's
    // CustomersInTreeOrder for the group. Nothing opens when the list is empty.
    if (node->IsMember()) {
        if (auto customer = m_book->Customer(NodeNumber(node)))
            customers << customer;
    } else {
        for (int id : m_book->CustomersInTreeOrder(NodeNumber(node)))
            customers << m_book->Customer(id);
    }
    if (!customers.isEmpty())
        OpenSms(customers, 0);
}

// With nothing selected, returns the whole book. With one node selected, returns CurrentGroup's
// customers, so a selected customer yields its whole group. With several selected, returns each
// selected customer and every selected group's customers, keeping first occurrences. For example,
// group A (records 3, 5) plus customer 5 gives [3, 5].
QList<int> TAddressBookPage::SelectionCustomers() const
{
    if (!m_book || !m_bar)
        return {};
    if (m_bar->SelectedCount() == 0)
        return m_book->AllCustomers();
    if (m_bar->SelectedCount() == 1) {
        TBarNode* group = CurrentGroup();
        return group ? m_book->CustomersInTreeOrder(NodeNumber(group)) : QList<int>();
    }
    TNodeList nodes;
    m_bar->GetSelectedNodes(nodes, false);
    QList<int> records;
    // seen drops repeats from overlapping groups and customers while records keeps the order of
    // first appearance.
    QSet<int> seen;
    for (TBarNode* node : nodes)
        for (int id :
             node->IsMember() ? QList<int>{NodeNumber(node)} : m_book->CustomersInTreeOrder(NodeNumber(node)))
            if (!seen.contains(id)) {
                seen.insert(id);
                records.append(id);
            }
    return records;
}

// ---- export ----

void TAddressBookPage::ExportCustomers(bool all)
{
    // Chooses the records and a proposed file name by case: the whole book, the current group's
    // customers named after that group, or a non-empty multi-selection under a fixed name. With no
    // selection and no all flag, nothing happens.
    if (!m_book || !m_bar)
        return;
    QList<int> records;
    QString proposed;
    if (all) {
        records = m_book->AllCustomers();
        proposed = QStringLiteral("我的所有客户");
    } else if (m_bar->SelectedCount() == 1) {
        TBarNode* group = CurrentGroup();
        if (!group)
            return;
        records = SelectionCustomers();
        proposed = group->Data.Caption;
    } else if (m_bar->SelectedCount() > 1) {
        records = SelectionCustomers();
        if (records.isEmpty())
            return;
        proposed = QStringLiteral("导出");
    } else {
        return;
    }
    QString path = AskSaveFile(QStringLiteral("导出为EXCEL文件"), proposed + QStringLiteral(".xlsx"),
                               QStringLiteral("Excel文件(*.xlsx)"));
    if (path.isEmpty())
        return;
    // A name typed without an extension gets .xlsx added, so "list" becomes "list.xlsx", while
    // "list.csv" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");
    // Overwriting is confirmed and the old file removed before the book writes; declining leaves
    // the existing file untouched.
    if (QFile::exists(path)) {
        if (!Ask(QStringLiteral("文件已经存在，是否覆盖？")))
            return;
        QFile::remove(path);
    }
    // On success the result's id field carries the number of customers exported, which the message
    // below shows.
    const TAddressResult r = m_book->Export(records, path);
    if (!r.ok)
        return ShowResult(r);
    // What the workbook could not hold as it was (a long or NUL-holding value) is said with the count.
    TSkinMessage::Show(m_owner, QStringLiteral("共导出") + QString::number(r.id) +
                                    QStringLiteral("项资料。") +
                                    (r.message.isEmpty() ? QString() : u'\n' + r.message + u'。'));
}
