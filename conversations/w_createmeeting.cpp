#include "conversations/w_createmeeting.h"

#include "conversations/ConversationServices.h"

#include "conversations/MeetingMembers.h"
#include "conversations/TalkHost.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QListWidgetItem* MemberItem(const TTalkMember& member, QListWidget* list)
{
    auto* item = new QListWidgetItem(MemberName(member), list);
    item->setData(Qt::UserRole, member.Id);
    return item;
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
    Edit1->setMaxLength(20);
    Button5 = new QPushButton(QStringLiteral("确定"), this);
    spSkinButton2 = new QPushButton(QStringLiteral("取消"), this);
    bottom->addWidget(Label1);
    bottom->addWidget(Edit1, 1);
    bottom->addWidget(Button5);
    bottom->addWidget(spSkinButton2);
    root->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, [this] {
        for (QListWidgetItem* item : ListView1->selectedItems()) {
            const int index = m_colleagues.IndexOfId(item->data(Qt::UserRole).toString());
            if (index >= 0)
                AddToChosen(m_colleagues.at(index));
        }
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        for (const TTalkMember& member : m_colleagues)
            AddToChosen(member);
    });
    connect(Button2, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(Button4, &QPushButton::clicked, this, [this] {
        Chosen.clear();
        ListView2->clear();
    });
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int index = m_colleagues.IndexOfId(item->data(Qt::UserRole).toString());
        if (index >= 0)
            AddToChosen(m_colleagues.at(index));
    });
    connect(ListView2, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        ListView2->clearSelection();
        item->setSelected(true);
        RemoveSelected();
    });
    connect(Button5, &QPushButton::clicked, this, [this] { Button5Click(); });
    connect(spSkinButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_createmeeting::showEvent(QShowEvent* event)
{
    ListView1->clear();
    m_colleagues = TalkHost().ListColleagues ? TalkHost().ListColleagues() : TTalkMemberList();
    for (const TTalkMember& member : m_colleagues)
        MemberItem(member, ListView1);
    m_preset = Chosen;
    FillChosenList();
    QDialog::showEvent(event);
}

void TForm_createmeeting::FillChosenList()
{
    ListView2->clear();
    for (const TTalkMember& member : Chosen)
        MemberItem(member, ListView2);
}

void TForm_createmeeting::AddToChosen(const TTalkMember& member)
{
    if (Chosen.AddMember(member.Id, member.Record))
        MemberItem(member, ListView2);
}

void TForm_createmeeting::RemoveSelected()
{
    const QList<QListWidgetItem*> selected = ListView2->selectedItems();
    for (QListWidgetItem* item : selected) {
        const QString id = item->data(Qt::UserRole).toString();
        if (!MayRemove && m_preset.ContainsId(id))
            continue;
        Chosen.RemoveMember(id);
        delete item;
    }
}

void TForm_createmeeting::Button5Click()
{
    if (Edit1->text().isEmpty() && Mode != 2 && !AutoName) {
        TSkinMessage::Show(this, QStringLiteral("请输入会议名称"));
        Edit1->setFocus();
        return;
    }
    if (Chosen.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择相关人员"));
        return;
    }
    if (Mode == 0 || Mode == 1) {
        const QString own = OwnUserId();
        TMeetingChange change;
        if (Mode == 0) {
            change = meetingmembers::CreateLists(Chosen.Ids());
            if (!AutoName)
                MeetingId = meetingmembers::NewMeetingId(own);
            CreatorId = own.toLongLong();
        } else {
            change = meetingmembers::ChangeLists(PreviousMembers.Ids(), Chosen.Ids(),
                                                 QString::number(CreatorId), own);
        }
        QString name = Edit1->text();
        if (Mode == 0 && AutoName) {
            QStringList names;
            for (const TTalkMember& member : std::as_const(Chosen))
                names << MemberName(member);
            name = meetingmembers::AutoName(names);
        }
        auto action = std::make_unique<TQvCreateMeetingAction>(QvClient);
        action->Command = change.Command;
        action->MeetingType = MeetingType;
        action->View = name;
        action->SetMeetingName(MeetingId);
        action->SetCreatorId(CreatorId);
        action->AddedMembers = change.Added;
        action->RemovedMembers = change.Removed;
        action->FinalMembers = change.Final;
        if (TalkHost().PostMeetingChange)
            TalkHost().PostMeetingChange(std::move(action));
    }
    Confirmed = true;
    accept();
}

void OpenMultiPersonChat(QWidget* parent, const TTalkMember& peer)
{
    TForm_createmeeting chooser(parent);
    chooser.Mode = 0;
    chooser.AutoName = true;
    chooser.Label1->hide();
    chooser.Edit1->hide();
    chooser.MeetingId = meetingmembers::NewMeetingId(OwnUserId());
    chooser.CreatorId = OwnUserId().toLongLong();
    chooser.MeetingType = 1;
    chooser.Chosen.AddMember(peer.Id, peer.Record);
    chooser.exec();
}

void OpenMeetingRoomChooser(QWidget* parent, const TTalkMemberList& selected)
{
    if (selected.size() < 2) {
        TSkinMessage::Show(parent, QStringLiteral("必须两人以上创建会议室"));
        return;
    }
    TForm_createmeeting chooser(parent);
    chooser.Mode = 0;
    chooser.MayRemove = true;
    chooser.MeetingType = 0;
    chooser.Chosen = selected;
    chooser.exec();
}
