/*
 * Recipient picker dialog built on a TParticipantChooser that holds the navigation and the choice.
 * Each show that does not come from the window system runs FormShow. FormShow resets the chooser
 * and, in the customer modes, points it at an address-book source; it then prefills the right side
 * from the caller's recipient list. Every button and double-click changes the chooser and then
 * calls Refresh, which redraws both tree widgets from it. Widget rows therefore map to chooser
 * entries by index alone. Confirming resolves the choice, groups expanded, into TRecipients and
 * writes them over the caller's list; ChooseRecipients runs the whole sequence modally.
 */
#include "services/sms/w_formselectcustomer.h"

#include "conversations/ConversationServices.h"
#include "platform/MessageBox.h"
#include "services/addressbook/AddressBookService.h"

#include <QGridLayout>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Extended selection lets the add and remove buttons act on several rows at once.
QTreeWidget* MakeList(QWidget* parent, const QString& name, const QString& column)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({column});
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return list;
}

// Returns the top-level row indexes in the order selectedItems gives them. Because Refresh adds
// one row per entry in order, each index is also the entry's position in the chooser's Left or
// Right list.
QList<int> SelectedRows(QTreeWidget* list)
{
    QList<int> rows;
    for (QTreeWidgetItem* item : list->selectedItems())
        rows << list->indexOfTopLevelItem(item);
    return rows;
}

// A customer as a member entry: keyed by mobile (or fax) number, captioned "key      name".
TDirectoryEntry CustomerEntry(const std::shared_ptr<TCustomerUser>& customer, bool byFax)
{
    // In fax mode the key, and therefore the recipient's number on confirmation, is the fax
    // number.
    TDirectoryEntry entry;
    entry.EntryKind = TDirectoryEntry::Member;
    entry.Key = byFax ? customer->Fax : customer->Mobile;
    // The caption is the key, six spaces and the name, for example "1234      A".
    entry.Caption = entry.Key + QStringLiteral("      ") + customer->Name;
    entry.Customer = customer;
    return entry;
}

// The address book as the chooser's directory. Levels: the top-level groups; in a group
// the back entry (from the second level down), its subgroups, then its customers (by fax:
// only those with a fax number). A group stands for every customer under it.
TParticipantChooser::TSource CustomerSource(QPointer<TAddressBook> book, bool byFax)
{
    TParticipantChooser::TSource source;
    // The group id arrives as a string, and the empty id of the top level converts to 0.
    source.Level = [book, byFax](const QString& groupId) {
        QList<TDirectoryEntry> level;
        // The book is watched through a QPointer, so once it is destroyed every level comes up
        // empty instead of reading freed memory.
        if (!book)
            return level;
        const int group = groupId.toInt();
        const TAddressGroup* shown = book->Group(group);
        // A non-zero id that names no group gives an empty level.
        if (group != 0 && !shown)
            return level;
        // The back entry carries the parent's id as its key, so opening it shows the parent's
        // level. Top-level groups have parent 0 and get none.
        if (shown && shown->Parent != 0)
            level.append({TDirectoryEntry::Back, QString(), QString::number(shown->Parent), {}});
        for (int sub : book->Subgroups(group))
            level.append({TDirectoryEntry::Group,
                          TAddressBook::CaptionOf(book->Group(sub)->Name),
                          QString::number(sub),
                          {}});
        // The root level (group 0) lists groups only; customers appear only inside a group.
        if (group != 0)
            for (int recordNo : book->CustomersOf(group))
                if (auto customer = book->Customer(recordNo);
                    customer && (!byFax || !customer->Fax.isEmpty()))
                    level.append(CustomerEntry(customer, byFax));
        return level;
    };
    // Expands a chosen group into every customer that CustomersUnder returns. Here the fax filter
    // of Level is not applied.
    source.GroupMembers = [book, byFax](const QString& groupId) {
        QList<TDirectoryEntry> members;
        if (!book)
            return members;
        for (int recordNo : book->CustomersUnder(groupId.toInt()))
            if (auto customer = book->Customer(recordNo))
                members.append(CustomerEntry(customer, byFax));
        return members;
    };
    return source;
}

} // namespace

TForm_selectcustomer::TForm_selectcustomer(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TForm_selectcustomer"));
    setWindowTitle(QStringLiteral("用户选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    // MayRemove is set again in FormShow, because FormShow assigns a fresh chooser that does not
    // keep it.
    m_lists.MayRemove = true;
    auto* grid = new QGridLayout(this);
    ListView1 = MakeList(this, QStringLiteral("ListView1"), QStringLiteral("从列表中选择"));
    ListView2 = MakeList(this, QStringLiteral("ListView2"), QStringLiteral("选中用户"));
    auto* middle = new QVBoxLayout;
    auto button = [this, middle](const QString& name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        middle->addWidget(b);
        return b;
    };
    middle->addStretch(1);
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("添加  >>"));
    Button5 = button(QStringLiteral("Button5"), QStringLiteral("全部添加  >>"));
    Button4 = button(QStringLiteral("Button4"), QStringLiteral("<<  删除"));
    Button6 = button(QStringLiteral("Button6"), QStringLiteral("<<  全部删除"));
    middle->addStretch(1);
    grid->addWidget(ListView1, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addWidget(ListView2, 0, 2);
    auto* bottom = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("确定"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    spSkinButton1 = new QPushButton(QStringLiteral("取消"), this);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    bottom->addStretch(1);
    bottom->addWidget(Button1);
    bottom->addWidget(spSkinButton1);
    grid->addLayout(bottom, 1, 0, 1, 3);
    resize(520, 380);

    // Double-clicking a row on the left passes its index to the chooser's OpenLeft. Both lists are
    // then redrawn, since the left level or the choice may have changed.
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        m_lists.OpenLeft(ListView1->indexOfTopLevelItem(item));
        Refresh();
    });
    // Double-clicking a chosen row removes just that entry.
    connect(ListView2, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        m_lists.RemoveChosen({ListView2->indexOfTopLevelItem(item)});
        Refresh();
    });
    // value(row) returns a default entry for an index outside Left(), and it is passed to
    // AddToChosen like any other entry.
    connect(Button3, &QPushButton::clicked, this, [this] {
        for (int row : SelectedRows(ListView1))
            m_lists.AddToChosen(m_lists.Left().value(row));
        Refresh();
    });
    connect(Button5, &QPushButton::clicked, this, [this] {
        for (const TDirectoryEntry& entry : m_lists.Left())
            m_lists.AddToChosen(entry);
        Refresh();
    });
    connect(Button4, &QPushButton::clicked, this, [this] {
        m_lists.RemoveChosen(SelectedRows(ListView2));
        Refresh();
    });
    connect(Button6, &QPushButton::clicked, this, [this] {
        m_lists.RemoveAll();
        Refresh();
    });
    connect(Button1, &QPushButton::clicked, this, &TForm_selectcustomer::Button1Click);
    connect(spSkinButton1, &QPushButton::clicked, this, &QDialog::reject);
}

// Spontaneous show events come from the window system, for example on restore. Only show() or
// exec() resets the dialog, so a restore keeps the user's choice.
void TForm_selectcustomer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm_selectcustomer::FormShow()
{
    // Confirmed is reset so that a dialog shown again reports only the current run.
    Confirmed = false;
    // A fresh chooser drops the previous level, choice and source.
    m_lists = TParticipantChooser();
    m_lists.MayRemove = true;
    if (CustomerMode()) {
        // Mode "0" picks by mobile and "1" by fax. CustomerMode has already limited Mode to these
        // two.
        const bool byFax = Mode == u"1";
        // Book, when set, takes precedence over the signed-in account's address book.
        m_lists.Source = CustomerSource(Book ? Book : TAddressBook::Current(), byFax);
        // The empty id opens the top level.
        m_lists.ShowLevel({});
        QList<TDirectoryEntry> held;
        // Only customer records are carried over. In fax mode, customers without a fax number are
        // left out, as they are in Level.
        if (Recipients)
            for (const TRecipient& r : std::as_const(*Recipients))
                if (const auto* customer = std::get_if<std::shared_ptr<TCustomerUser>>(&r.Record);
                    customer && *customer && (!byFax || !(*customer)->Fax.isEmpty()))
                    held.append(CustomerEntry(*customer, byFax));
        m_lists.Prefill(held);
        Refresh();
        return;
    }
    // Colleague mode keeps the fresh chooser's own source.
    m_lists.ShowLevel({});
    TTalkMemberList held;
    if (Recipients)
        for (const TRecipient& r : std::as_const(*Recipients))
            if (const auto* colleague = std::get_if<std::shared_ptr<TFriendUser>>(&r.Record);
                colleague && *colleague)
                held.AddMember(QString::number((*colleague)->ID), *colleague);
    m_lists.Prefill(held);
    Refresh();
}

void TForm_selectcustomer::Refresh()
{
    // Updates are switched off while a list is rebuilt, so it repaints once and not once per item.
    auto fill = [](QTreeWidget* view, const QList<TDirectoryEntry>& entries) {
        view->setUpdatesEnabled(false);
        view->clear();
        for (const TDirectoryEntry& entry : entries) {
            // A back entry has no caption of its own, so it is shown as 回上一层.
            const QString caption =
                entry.EntryKind == TDirectoryEntry::Back ? QStringLiteral("回上一层") : entry.Caption;
            new QTreeWidgetItem(view, {caption});
        }
        view->setUpdatesEnabled(true);
    };
    fill(ListView1, m_lists.Left());
    fill(ListView2, m_lists.Right());
}

void TForm_selectcustomer::Button1Click()
{
    TRecipientList chosen;
    if (CustomerMode()) {
        // ResolveEntries gives the chosen members with groups replaced by their members, so one
        // group can yield many recipients.
        for (const TDirectoryEntry& member : m_lists.ResolveEntries())
            chosen << TRecipient{member.Key, TItemData(member.Customer)};
    } else {
        for (const TTalkMember& member : m_lists.Resolve())
            if (member.Record)
                chosen << TRecipient{member.Id, TItemData(member.Record)};
    }
    // When nothing can be sent, the dialog stays open and the caller's list is untouched.
    if (chosen.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("对不起，没有可以发送的对象"));
        return;
    }
    // The caller's list is replaced only here, so cancelling leaves it as it was.
    if (Recipients)
        *Recipients = chosen;
    Confirmed = true;
    accept();
}

// The dialog lives on the stack. exec() shows it, and the show runs FormShow with the mode and
// list set just before. The result is true only when Button1Click accepted a non-empty choice.
bool ChooseRecipients(QWidget* owner, const QString& mode, TRecipientList& recipients)
{
    TForm_selectcustomer dialog(owner);
    dialog.Mode = mode;
    dialog.Recipients = &recipients;
    dialog.exec();
    return dialog.Confirmed;
}
