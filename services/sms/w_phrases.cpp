/*
 * Dialog that lists phrase categories on the left and the phrases of the chosen category on the
 * right, reading and writing both through an sms::TPhrases built on one database connection. The
 * constructor picks the database and connection, builds the widgets, wires the signals and ends
 * with LoadCategories. Choosing a category reloads the list through LoadPhrases. Choosing a phrase
 * copies its text into Content and its id into m_shown, which SaveClick, ChosenText and exec then
 * use. Category nodes keep their stored name under StoredNameRole, so an in-place rename still
 * knows the old name.
 */
#include "services/sms/w_phrases.h"

#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "platform/MessageBox.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Turns a failed name check into the message for the user; any other result gives an empty string,
// which callers read as "show nothing".
QString NameMessage(sms::TNameCheck check)
{
    switch (check) {
    case sms::TNameCheck::Empty:
        return QStringLiteral("分类名称不能为空");
    case sms::TNameCheck::Exists:
        return QStringLiteral("分类已存在");
    default:
        return {};
    }
}

} // namespace

TQvMsg::TQvMsg(QWidget* owner, TQvDatabase* db, const QString& connection) : QDialog(owner)
{
    setObjectName(QStringLiteral("TQvMsg"));
    setWindowTitle(QStringLiteral("常用短语"));
    // The database is the caller's, else the current account's; only when both are null does the
    // dialog create its own. m_ownDb is declared before m_phrases, so the owned database is
    // destroyed after the phrase library that uses it.
    if (!db) {
        db = CurrentAccount().Database;
        if (!db) {
            m_ownDb = std::make_unique<TQvDatabase>();
            db = m_ownDb.get();
        }
    }
    QString conn = connection;
    // An empty connection falls back to the database's shared one, which is first set from the
    // phrase database path when empty, so later dialogs on the same database get the same
    // connection.
    if (conn.isEmpty()) {
        if (db->SharedConnection.isEmpty())
            db->SharedConnection = TQvDatabase::ConnectionStringFor(AppPaths().PhraseDbPath);
        conn = db->SharedConnection;
    }
    m_phrases = std::make_unique<sms::TPhrases>(*db, conn);

    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* groupPanel = new QGroupBox(QStringLiteral("分类"), this);
    auto* groupLayout = new QVBoxLayout(groupPanel);
    Groups = new QTreeWidget(groupPanel);
    Groups->setObjectName(QStringLiteral("Groups"));
    Groups->setHeaderHidden(true);
    Groups->setRootIsDecorated(false);
    Groups->setContextMenuPolicy(Qt::CustomContextMenu);
    groupLayout->addWidget(Groups, 1);
    NewGroup = new QLineEdit(groupPanel);
    NewGroup->setObjectName(QStringLiteral("NewGroup"));
    auto* addGroup = new QPushButton(QStringLiteral("添加分类"), groupPanel);
    addGroup->setObjectName(QStringLiteral("AddGroupLink"));
    groupLayout->addWidget(NewGroup);
    groupLayout->addWidget(addGroup);
    body->addWidget(groupPanel, 1);

    auto* right = new QVBoxLayout;
    ContentPanel = new QGroupBox(QStringLiteral("详细内容"), this);
    ContentPanel->setObjectName(QStringLiteral("ContentPanel"));
    auto* contentLayout = new QVBoxLayout(ContentPanel);
    auto* links = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("保存修改过的内容"), ContentPanel);
    save->setObjectName(QStringLiteral("spSkinStdLabel1"));
    auto* remove = new QPushButton(QStringLiteral("从列表删除此内容"), ContentPanel);
    remove->setObjectName(QStringLiteral("DeleteMsgLink"));
    links->addWidget(save);
    links->addWidget(remove);
    contentLayout->addLayout(links);
    Content = new QPlainTextEdit(ContentPanel);
    Content->setObjectName(QStringLiteral("Content"));
    contentLayout->addWidget(Content);
    right->addWidget(ContentPanel);
    auto* listPanel = new QGroupBox(QStringLiteral("短语列表"), this);
    auto* listLayout = new QVBoxLayout(listPanel);
    MsgList = new QTreeWidget(listPanel);
    MsgList->setObjectName(QStringLiteral("MsgList"));
    MsgList->setRootIsDecorated(false);
    MsgList->setHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("内容"), QStringLiteral("作者"), QStringLiteral("人气")});
    listLayout->addWidget(MsgList);
    right->addWidget(listPanel, 1);
    body->addLayout(right, 3);
    layout->addLayout(body, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("选择(&S)"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消(&C)"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    resize(600, 420);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(addGroup, &QPushButton::clicked, this, &TQvMsg::AddGroupClick);
    connect(save, &QPushButton::clicked, this, &TQvMsg::SaveClick);
    connect(remove, &QPushButton::clicked, this, &TQvMsg::DeleteMsgClick);
    // Clearing the tree reports a null current item, hence the guard.
    connect(Groups, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node)
            LoadPhrases(node->text(0));
    });
    // A category is renamed in place, with F2 or a double click (the view's edit triggers).
    Groups->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // itemChanged fires for every change to a node, including text and data set by code, so code
    // that touches nodes blocks the tree's signals to keep GroupsEdited from reacting to it.
    connect(Groups, &QTreeWidget::itemChanged, this, &TQvMsg::GroupsEdited);
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("删除(&D)"), this, &TQvMsg::DeleteGroupClick);
    connect(Groups, &QTreeWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& at) { menu->popup(Groups->viewport()->mapToGlobal(at)); });
    // A null item comes from clearing the list; otherwise m_shown takes the phrase id stored under
    // Qt::UserRole in column 0.
    connect(MsgList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item)
            return;
        Content->setPlainText(item->text(1));
        m_shown = item->data(0, Qt::UserRole).toLongLong();
    });
    // The count is QString::size, so it counts UTF-16 code units.
    connect(Content, &QPlainTextEdit::textChanged, this, [this] {
        ContentPanel->setTitle(QStringLiteral("详细内容(%1字)").arg(Content->toPlainText().size()));
    });
    LoadCategories();
}

TQvMsg::~TQvMsg() = default;

void TQvMsg::LoadCategories()
{
    m_phrases->Prepare();
    // With signals blocked, clearing and refilling neither runs LoadPhrases through
    // currentItemChanged nor GroupsEdited through itemChanged, so the first category's phrases are
    // loaded explicitly below.
    const QSignalBlocker block(Groups);
    Groups->clear();
    MsgList->clear();
    Content->clear();
    m_shown = 0;
    for (const QString& name : m_phrases->Categories())
        AddCategoryNode(name);
    if (Groups->topLevelItemCount() > 0)
        LoadPhrases(Groups->topLevelItem(0)->text(0));
}

void TQvMsg::LoadPhrases(const QString& category)
{
    MsgList->clear();
    Content->clear();
    m_shown = 0;
    // Signals are blocked, so setCurrentItem below does not run the selection lambda; Content and
    // m_shown are set here instead.
    const QSignalBlocker block(MsgList);
    int n = 0;
    for (const sms::TPhrase& p : m_phrases->Phrases(category)) {
        // Rows are numbered from 1 in library order (the third phrase shows "3"), and the phrase
        // id goes under Qt::UserRole for saving and deleting.
        auto* item = new QTreeWidgetItem(MsgList, {QString::number(++n), p.Text, p.Author, p.Count});
        item->setData(0, Qt::UserRole, p.Id);
    }
    if (QTreeWidgetItem* first = MsgList->topLevelItem(0)) {
        MsgList->setCurrentItem(first);
        Content->setPlainText(first->text(1));
        m_shown = first->data(0, Qt::UserRole).toLongLong();
    }
}

void TQvMsg::AddGroupClick()
{
    const sms::TNameCheck check = m_phrases->AddCategory(NewGroup->text());
    if (check != sms::TNameCheck::Ok) {
        if (!NameMessage(check).isEmpty())
            TSkinMessage::Show(this, NameMessage(check));
        return;
    }
    // Blocked so the new node's own setup does not reach GroupsEdited.
    const QSignalBlocker block(Groups);
    AddCategoryNode(NewGroup->text().trimmed());
}

void TQvMsg::AddCategoryNode(const QString& name)
{
    auto* node = new QTreeWidgetItem(Groups, {name});
    node->setData(0, StoredNameRole, name);
    // The editable flag is what lets the edit triggers rename the node in place.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
}

void TQvMsg::GroupsEdited(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // The node keeps the name the library stores, however the edit began.
    const QString from = node->data(0, StoredNameRole).toString();
    const QString to = node->text(0).trimmed();
    // Renaming "A" to " B " calls RenameCategory("A", "B"); text that trims to the stored name
    // does nothing.
    if (to == from)
        return;
    const sms::TNameCheck check = m_phrases->RenameCategory(from, to);
    // Blocked so the setText calls below do not call this method again.
    const QSignalBlocker block(Groups);
    if (check != sms::TNameCheck::Ok) {
        // A refused rename puts the stored name back on the node.
        node->setText(0, from);
        if (!NameMessage(check).isEmpty())
            TSkinMessage::Show(this, NameMessage(check));
        return;
    }
    node->setText(0, to);
    node->setData(0, StoredNameRole, to);
}

void TQvMsg::DeleteGroupClick()
{
    QTreeWidgetItem* node = Groups->currentItem();
    if (!node)
        return;
    // Only a Yes answer goes on to delete.
    if (TSkinMessage::Show(this, QStringLiteral("确定要删除") + node->text(0) + u'?',
                           TMessageKind::Question) != mrYes)
        return;
    m_phrases->DeleteCategory(node->text(0));
    MsgList->clear();
    delete node;
}

void TQvMsg::SaveClick()
{
    QTreeWidgetItem* item = MsgList->currentItem();
    // m_shown of 0 means no phrase is shown, so there is nothing to save.
    if (!item || m_shown == 0)
        return;
    // The list row takes the new text only when the library reports success.
    if (m_phrases->SavePhrase(m_shown, Content->toPlainText()))
        item->setText(1, Content->toPlainText());
}

void TQvMsg::DeleteMsgClick()
{
    QTreeWidgetItem* item = MsgList->currentItem();
    if (!item)
        return;
    if (TSkinMessage::Show(this, QStringLiteral("确定要删除?"), TMessageKind::Question) != mrYes)
        return;
    // The list row, Content and m_shown change only when the library reports the deletion.
    if (m_phrases->DeletePhrase(item->data(0, Qt::UserRole).toLongLong())) {
        delete item;
        Content->clear();
        m_shown = 0;
    }
}

QString TQvMsg::ChosenText() const
{
    return Content->toPlainText();
}

int TQvMsg::exec()
{
    // Only an accepted dialog counts a use, of whatever id m_shown holds, 0 when no phrase is
    // shown.
    const int result = QDialog::exec();
    if (result == QDialog::Accepted)
        m_phrases->CountUse(m_shown);
    return result;
}
