/*
 * Drives the member chooser dialog: the left list browses directory levels and the right list
 * shows the chosen members, both redrawn from m_lists, which holds the real state. The caller sets
 * Mode, MayRemove, Chosen and the meeting fields before exec. Prepare hands MayRemove and Chosen
 * to m_lists only once, on first show or on confirm. On 确定 the right list is resolved into Chosen
 * and, in modes 0 and 1, a meeting change is posted; Confirmed tells the caller the dialog was
 * accepted. The free functions below open the chooser for each use, and for a new multi-person
 * chat they wait until the meeting is listed before opening it.
 */
#include "conversations/w_createmeeting.h"

#include "conversations/ContactItemService.h"
#include "conversations/ConversationServices.h"

#include "conversations/MeetingMembers.h"
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "platform/MessageBox.h"
#include "session/ChatRequests.h"
#include "session/Session.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

// Member entries are drawn by FillContactItem from their record, with the caption used when there
// is no record; back and group entries get a stock icon and carry the entry key in Qt::UserRole.
QListWidgetItem* EntryItem(const TDirectoryEntry& entry, QListWidget* list)
{
    QString caption = entry.Caption;
    QIcon icon;
    switch (entry.EntryKind) {
    case TDirectoryEntry::Back:
        // The back entry ignores its own caption.
        caption = QStringLiteral("回上一层");
        icon = QApplication::style()->standardIcon(QStyle::SP_ArrowBack);
        break;
    case TDirectoryEntry::Group:
        icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
        break;
    case TDirectoryEntry::Member: {
        auto* item = new QListWidgetItem(list);
        FillContactItem(item, TTalkMember{entry.Key, entry.Record});
        if (!entry.Record)
            item->setText(caption);
        return item;
    }
    }
    auto* item = new QListWidgetItem(icon, caption, list);
    item->setData(Qt::UserRole, entry.Key);
    return item;
}

QList<int> SelectedRows(QListWidget* list)
{
    QList<int> rows;
    for (QListWidgetItem* item : list->selectedItems())
        rows << list->row(item);
    // selectedItems has no set order, so the rows are sorted; callers use these rows as indexes
    // into the m_lists lists.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

TForm_createmeeting::TForm_createmeeting(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("选择与会人员"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* root = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;

    auto* all = new QGroupBox(QStringLiteral("所有人员"), this);
    auto* allLayout = new QVBoxLayout(all);
    allLayout->addWidget(new QLabel(QStringLiteral("从列表中选择"), all));
    ListView1 = new QListWidget(all);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    allLayout->addWidget(ListView1);
    lists->addWidget(all, 1);

    auto* middle = new QVBoxLayout;
    Button1 = new QPushButton(QStringLiteral("添加  >>"), this);
    Button2 = new QPushButton(QStringLiteral("<<  删除"), this);
    Button3 = new QPushButton(QStringLiteral("全部添加  >>"), this);
    Button4 = new QPushButton(QStringLiteral("<<  全部删除"), this);
    middle->addStretch(1);
    for (QPushButton* button : {Button1, Button2, Button3, Button4})
        middle->addWidget(button);
    middle->addStretch(1);
    lists->addLayout(middle);

    auto* chosen = new QGroupBox(QStringLiteral("与会人员"), this);
    auto* chosenLayout = new QVBoxLayout(chosen);
    chosenLayout->addWidget(new QLabel(QStringLiteral("选中用户"), chosen));
    ListView2 = new QListWidget(chosen);
    ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    chosenLayout->addWidget(ListView2);
    lists->addWidget(chosen, 1);
    root->addLayout(lists, 1);

    auto* bottom = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("会议名称:"), this);
    Edit1 = new QLineEdit(this);
    // Names longer than 20 characters cannot be typed.
    Edit1->setMaxLength(20);
    Button5 = new QPushButton(QStringLiteral("确定"), this);
    spSkinButton2 = new QPushButton(QStringLiteral("取消"), this);
    bottom->addWidget(Label1);
    bottom->addWidget(Edit1, 1);
    bottom->addWidget(Button5);
    bottom->addWidget(spSkinButton2);
    root->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, [this] {
        for (int row : SelectedRows(ListView1))
            AddToChosen(m_lists.Left().at(row));
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        const QList<TDirectoryEntry> entries = m_lists.Left();
        for (const TDirectoryEntry& entry : entries)
            AddToChosen(entry);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(Button4, &QPushButton::clicked, this, [this] {
        // The right list is redrawn from m_lists rather than edited item by item.
        m_lists.RemoveAll();
        FillChosenList();
    });
    connect(ListView1, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenLeftEntry(ListView1->row(item)); });
    connect(ListView2, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // A double click removes just that row, and only if m_lists allows it.
        if (m_lists.RemoveChosen({ListView2->row(item)}))
            FillChosenList();
    });
    connect(ListView2, &QListWidget::itemSelectionChanged, this, [this] { UpdateRemoveButton(); });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(spSkinButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_createmeeting::showEvent(QShowEvent* event)
{
    // Prepare runs before the first show so the lists are filled when the dialog appears; its
    // guard makes later shows do nothing.
    Prepare();
    QDialog::showEvent(event);
}

void TForm_createmeeting::Prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    // Values the caller sets on MayRemove or Chosen after this point never reach m_lists.
    m_lists.MayRemove = MayRemove;
    m_lists.Prefill(Chosen);
    // An empty group id shows the top level.
    ShowLevel(QString());
    FillChosenList();
}

void TForm_createmeeting::ShowLevel(const QString& groupId)
{
    m_lists.ShowLevel(groupId);
    FillLeftList();
}

void TForm_createmeeting::OpenLeftEntry(int index)
{
    // Out-of-range rows are ignored; a member is added to the chosen list, and any other entry is
    // opened as a level.
    if (index < 0 || index >= m_lists.Left().size())
        return;
    if (m_lists.Left().at(index).EntryKind == TDirectoryEntry::Member) {
        AddToChosen(m_lists.Left().at(index));
        return;
    }
    m_lists.OpenLeft(index);
    FillLeftList();
}

void TForm_createmeeting::FillLeftList()
{
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    for (const TDirectoryEntry& entry : m_lists.Left())
        EntryItem(entry, ListView1);
    ListView1->setUpdatesEnabled(true);
}

void TForm_createmeeting::FillChosenList()
{
    ListView2->clear();
    for (const TDirectoryEntry& entry : m_lists.Right())
        EntryItem(entry, ListView2);
    UpdateRemoveButton();
}

void TForm_createmeeting::AddToChosen(const TDirectoryEntry& entry)
{
    // Appends a single item instead of redrawing, and only when m_lists accepts the entry.
    if (m_lists.AddToChosen(entry))
        EntryItem(entry, ListView2);
}

void TForm_createmeeting::RemoveSelected()
{
    if (m_lists.RemoveChosen(SelectedRows(ListView2)))
        FillChosenList();
}

void TForm_createmeeting::UpdateRemoveButton()
{
    const QList<int> rows = SelectedRows(ListView2);
    // With no selection the remove button keeps its last state; otherwise it is enabled if any
    // selected row may be removed.
    if (rows.isEmpty())
        return;
    Button2->setEnabled(
        std::any_of(rows.begin(), rows.end(), [this](int row) { return m_lists.CanRemove(row); }));
}

void TForm_createmeeting::Button5Click()
{
    // A name is required only in modes 0 and 1 without AutoName.
    if (Edit1->text().isEmpty() && Mode != 2 && !AutoName) {
        TSkinMessage::Show(this, QStringLiteral("请输入会议名称"));
        Edit1->setFocus();
        return;
    }
    // Covers a confirm before the dialog was ever shown, so that Resolve still reads the caller's
    // Chosen.
    Prepare();
    Button5->setEnabled(false);
    Chosen = m_lists.Resolve();
    // With nobody chosen the dialog stays open and Confirmed stays false.
    if (Chosen.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择相关人员"));
        Button5->setEnabled(true);
        return;
    }
    // Mode 0 builds a new meeting from the chosen ids; mode 1 posts the difference between
    // PreviousMembers and the chosen ids; any other mode posts nothing.
    if (Mode == 0 || Mode == 1) {
        const QString own = OwnUserId();
        TMeetingChange change;
        if (Mode == 0) {
            change = meetingmembers::CreateLists(Chosen.Ids());
            // With AutoName the caller must have set MeetingId already, as OpenMultiPersonChat
            // does.
            if (!AutoName)
                MeetingId = meetingmembers::NewMeetingId(own);
            CreatorId = own.toLongLong();
        } else {
            change = meetingmembers::ChangeLists(PreviousMembers.Ids(), Chosen.Ids());
        }
        QString name = Edit1->text();
        if (Mode == 0 && AutoName) {
            QStringList names;
            for (const TTalkMember& member : std::as_const(Chosen))
                names << MemberName(member);
            // The automatic name is built from the chosen members' names, in their order.
            name = meetingmembers::AutoName(names);
        }
        PostMeetingChange(change, MeetingType, name, MeetingId, CreatorId);
    }
    Button5->setEnabled(true);
    // Confirmed is set on every accepted confirm, whatever the mode.
    Confirmed = true;
    accept();
}

namespace {

// 60 polls of 100 ms each: the new chat is waited for about 6 seconds.
constexpr int NewChatPolls = 60;
constexpr int NewChatPollMs = 100;

} // namespace

void OpenChatWhenListed(QWidget* from, const QString& meetingId)
{
    // Parented to the application so the timer outlives the chooser and its parent; it deletes
    // itself once it stops.
    auto* poll = new QTimer(QCoreApplication::instance());
    poll->setInterval(NewChatPollMs);
    // The QPointer turns null if the origin window is destroyed meanwhile, so a window that is
    // gone is never closed.
    const QPointer<QWidget> origin(from);
    // The lambda is not mutable, so the try counter lives behind a shared pointer across ticks.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, origin, meetingId, tries] {
        const IDirectoryLookup* directory = DirectoryLookup();
        // A MeetingKind of 0 means not listed yet; no directory at all also counts as not listed.
        const bool listed = directory && directory->MeetingKind(meetingId) != 0;
        // On the 60th unlisted tick polling stops, and then nothing opens.
        if (!listed && ++*tries < NewChatPolls)
            return;
        poll->stop();
        poll->deleteLater();
        if (!listed)
            return;
        emit ChatRequests().openMeetingTalk(meetingId);
        // The window the request came from closes only after the chat was asked to open.
        if (origin)
            origin->close();
    });
    poll->start();
}

void OpenMultiPersonChat(QWidget* parent, const TTalkMemberList& members)
{
    TForm_createmeeting chooser(parent);
    chooser.Mode = 0;
    chooser.AutoName = true;
    chooser.Label1->hide();
    chooser.Edit1->hide();
    // The id and creator are fixed before exec, because AutoName keeps Button5Click from making a
    // new id.
    chooser.MeetingId = meetingmembers::NewMeetingId(OwnUserId());
    chooser.CreatorId = OwnUserId().toLongLong();
    chooser.MeetingType = 1;
    chooser.MayRemove = true;
    for (const TTalkMember& member : members)
        chooser.Chosen.AddMember(member.Id, member.Record);
    // Only mode 1 reads PreviousMembers; here it is just the starting list.
    chooser.PreviousMembers = chooser.Chosen;
    chooser.exec();
    if (!chooser.Confirmed)
        return;
    // The meeting change was already posted in Button5Click; with one member left, that member's
    // friend talk opens only if they were not among the given members.
    if (chooser.Chosen.size() == 1) {
        const QString id = chooser.Chosen.first().Id;
        if (!members.ContainsId(id))
            emit ChatRequests().openFriendTalk(id);
        return;
    }
    OpenChatWhenListed(parent, chooser.MeetingId);
}

void OpenMeetingRoomChooser(QWidget* parent, const TTalkMemberList& selected)
{
    // Fewer than two given members stops here, before any dialog opens.
    if (selected.size() < 2) {
        TSkinMessage::Show(parent, QStringLiteral("必须两人以上创建会议室"));
        return;
    }
    TForm_createmeeting chooser(parent);
    chooser.Mode = 0;
    chooser.MayRemove = true;
    chooser.MeetingType = 0;
    chooser.Chosen = selected;
    // Confirmed is not read here; posting the change is left to Button5Click.
    chooser.exec();
}

void OpenNewMeetingChooser(QWidget* parent)
{
    // Starts with no chosen members and an empty name, which mode 0 requires to be filled in.
    TForm_createmeeting chooser(parent);
    chooser.Mode = 0;
    chooser.MayRemove = true;
    chooser.MeetingType = 0;
    chooser.exec();
}
