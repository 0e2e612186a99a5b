/*
 * A form window that gathers a meeting's name, day, start and end times and members, and checks
 * them with CheckCreate. In Mode 0 it then asks the web-conferencing service to create the meeting
 * before announcing it; in Mode 1 it announces the changed members at once under ConfId. Members
 * live in m_members, and the list widget is always rebuilt from it. They arrive through
 * SetMembers, the picker or colleague drops, and leave by being dragged out. Announce posts the
 * meeting change and, when asked, SMS invitations, then closes the window, which frees itself.
 */
#include "services/video/w_createvideomeeting.h"

#include "conversations/ColleagueDirectoryService.h"
#include "conversations/ContactItemService.h"
#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetingClient.h"
#include "core/VideoMeetingService.h"
#include "core/VideoMeetings.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "services/sms/SmsElement.h"
#include "services/video/CreateRules.h"
#include "services/video/VideoServices.h"
#include "session/DirectoryLookup.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// The member list starts its drags by itself and tells how each ended.
class TMemberList : public QListWidget {
public:
    // The list only starts drags; drops on the window are handled by the form's own dropEvent.
    TMemberList(QWidget* parent, std::function<void(Qt::DropAction)> ended)
        : QListWidget(parent), m_ended(std::move(ended))
    {
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setDragDropMode(QAbstractItemView::DragOnly);
    }

protected:
    void startDrag(Qt::DropActions) override
    {
        const QList<QListWidgetItem*> items = selectedItems();
        if (items.isEmpty())
            return;
        auto* drag = new QDrag(this); // deletes itself
        drag->setMimeData(mimeData(items));
        // exec blocks until the drag ends and returns IgnoreAction when no target took the drop;
        // Move is the default when the target allows both.
        const Qt::DropAction done = drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
        m_ended(done);
    }

private:
    std::function<void(Qt::DropAction)> m_ended;
};

} // namespace

TForm_createvideomeeting::TForm_createvideomeeting(QWidget* owner)
    : TToolWindow(QStringLiteral("创建修改视频会议"), owner)
{
    setWindowFlag(Qt::Window);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("创建修改视频会议"));
    // Lets colleagues dragged from the directory land anywhere on the window, not just on the
    // list.
    setAcceptDrops(true);
    resize(420, 460);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    spSkinEdit1 = new QLineEdit(this);
    spSkinEdit1->setObjectName(QStringLiteral("spSkinEdit1"));
    spSkinEdit1->setMaxLength(50);
    form->addRow(QStringLiteral("会议名称"), spSkinEdit1);
    AtDate = new QDateEdit(this);
    AtDate->setObjectName(QStringLiteral("AtDate"));
    AtDate->setCalendarPopup(true);
    AtDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    form->addRow(QStringLiteral("会议日期"), AtDate);
    AtTime = new QTimeEdit(this);
    AtTime->setObjectName(QStringLiteral("AtTime"));
    AtTime->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(QStringLiteral("会议开始时间"), AtTime);
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(QStringLiteral("会议结束时间"), DateTimePicker2);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("人员名单"), this));
    ListView1 = new TMemberList(this, [this](Qt::DropAction done) { MembersDragged(done); });
    ListView1->setObjectName(QStringLiteral("ListView1"));
    layout->addWidget(ListView1, 1);
    Button1 = new QPushButton(QStringLiteral("添加修改与会人员"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    layout->addWidget(Button1, 0, Qt::AlignLeft);
    spSkinCheckRadioBox1 = new QCheckBox(QStringLiteral("是否短信通知"), this);
    spSkinCheckRadioBox1->setObjectName(QStringLiteral("spSkinCheckRadioBox1"));
    layout->addWidget(spSkinCheckRadioBox1);

    auto* buttons = new QHBoxLayout;
    spSkinButton1 = new QPushButton(QStringLiteral("查看资费标准"), this);
    spSkinButton1->setObjectName(QStringLiteral("spSkinButton1"));
    Button3 = new QPushButton(QStringLiteral("确定(&Y)"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    spSkinButton2 = new QPushButton(QStringLiteral("取消(&N)"), this);
    spSkinButton2->setObjectName(QStringLiteral("spSkinButton2"));
    buttons->addWidget(spSkinButton1);
    buttons->addStretch(1);
    buttons->addWidget(Button3);
    buttons->addWidget(spSkinButton2);
    layout->addLayout(buttons);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Cancel just closes, which frees the window because of WA_DeleteOnClose.
    connect(spSkinButton2, &QPushButton::clicked, this, &QWidget::close);
    connect(spSkinButton1, &QPushButton::clicked, this, [this] { spSkinButton1Click(); });
}

void TForm_createvideomeeting::showEvent(QShowEvent* event)
{
    TToolWindow::showEvent(event);
    // FormShow runs only on the first show, so hiding the window and showing it again keeps what
    // the user entered.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_createvideomeeting::FormShow()
{
    // Changing members locks the name, SMS choice, day and times as the opener left them, so only
    // the member list can change.
    if (Mode == 1) {
        for (QWidget* w : {static_cast<QWidget*>(spSkinEdit1), static_cast<QWidget*>(spSkinCheckRadioBox1),
                           static_cast<QWidget*>(AtDate), static_cast<QWidget*>(AtTime),
                           static_cast<QWidget*>(DateTimePicker2)})
            w->setEnabled(false);
        return;
    }
    const QDateTime now = AppClock().now();
    AtDate->setDate(now.date());
    // New meetings default to starting in ten minutes and lasting thirty: at 09:00 the start shows
    // 09:10 and the end 09:40.
    AtTime->setTime(now.time().addSecs(10 * 60));
    DateTimePicker2->setTime(now.time().addSecs(40 * 60));
}

bool TForm_createvideomeeting::AddMember(const QString& id, std::shared_ptr<TFriendUser> record)
{
    // m_members decides whether the id is new; a duplicate returns false and leaves the list
    // untouched.
    if (!m_members.AddMember(id, std::move(record)))
        return false;
    FillList();
    return true;
}

void TForm_createvideomeeting::SetMembers(const TTalkMemberList& members)
{
    m_members = members;
    FillList();
}

void TForm_createvideomeeting::FillList()
{
    ListView1->clear();
    // The list is rebuilt from scratch each time so its rows always match m_members in order;
    // MembersDragged later reads each row's id from Qt::UserRole.
    for (const TTalkMember& member : std::as_const(m_members))
        FillContactItem(new QListWidgetItem(ListView1), member);
}

void TForm_createvideomeeting::MembersDragged(Qt::DropAction done)
{
    // IgnoreAction means no target took the drop; a move and a copy both take the selected members
    // off the list.
    if (done == Qt::IgnoreAction)
        return;
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    for (const QListWidgetItem* item : selected)
        m_members.RemoveMember(item->data(Qt::UserRole).toString());
    FillList();
}

bool TForm_createvideomeeting::DropColleagues(const QMimeData* mime)
{
    const IColleagueDirectory* directory = ColleagueDirectory();
    // A null mime, no directory, or a drag the directory does not recognise all give no ids, and
    // the drop is refused.
    const QStringList ids = mime && directory ? directory->DraggedColleagues(mime) : QStringList();
    if (ids.isEmpty())
        return false;
    const IDirectoryLookup* lookup = DirectoryLookup();
    for (const QString& id : ids)
        m_members.AddMember(id, lookup ? lookup->FindColleague(id) : nullptr);
    FillList();
    return true;
}

void TForm_createvideomeeting::dragEnterEvent(QDragEnterEvent* event)
{
    const IColleagueDirectory* directory = ColleagueDirectory();
    // Accepting here is what lets dropEvent arrive; other drags are left unaccepted.
    if (directory && !directory->DraggedColleagues(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm_createvideomeeting::dropEvent(QDropEvent* event)
{
    if (DropColleagues(event->mimeData()))
        event->acceptProposedAction();
}

void TForm_createvideomeeting::Button1Click()
{
    TTalkMemberList chosen = m_members;
    // The picker edits a copy, so a cancelled pick leaves the members as they were.
    if (PickVideoMeetingMembers(this, chosen))
        SetMembers(chosen);
}

void TForm_createvideomeeting::spSkinButton1Click()
{
    if (CurrentAccount().Client)
        video::OpenInBrowser(QUrl(CurrentAccount().Client->OaUrl + QStringLiteral("video.asp")), this);
}

void TForm_createvideomeeting::Refuse(const QString& text)
{
    // An empty reply text shows nothing.
    if (!text.isEmpty())
        TSkinMessage::Notify(this, text);
}

void TForm_createvideomeeting::Button3Click()
{
    // m_waiting blocks a second create while the service has not answered, alongside the disabled
    // button.
    if (m_waiting || !CurrentAccount().Client)
        return;
    video::TCreateForm form;
    form.Mode = Mode;
    form.Name = spSkinEdit1->text();
    form.Day = AtDate->date();
    form.Start = AtTime->time();
    form.End = DateTimePicker2->time();
    form.MemberCount = int(m_members.size());
    form.Limit = CurrentAccount().Client->MeetingLimit;
    // Status 1 counts as offline for the check.
    form.Online = CurrentAccount().Client->Status != 1;
    const QList<TVideoMeetingItem> listed = CurrentAccount().Client->MeetingThread
                                                ? CurrentAccount().Client->MeetingThread->Items()
                                                : QList<TVideoMeetingItem>();
    const video::TCheckResult check = video::CheckCreate(form, AppClock().now(), listed);
    // Any refusal stops here with nothing sent; FocusName puts the cursor back in the name field.
    if (!check.Refusal.isEmpty()) {
        TSkinMessage::Show(this, check.Refusal);
        if (check.FocusName)
            spSkinEdit1->setFocus();
        return;
    }
    if (Mode == 1) {
        // Changing members needs no service call: the existing ConfId is announced at once.
        Announce(ConfId);
        return;
    }
    TNewVideoMeeting meeting;
    meeting.Subject = form.Name;
    meeting.Start = QDateTime(form.Day, QTime(form.Start.hour(), form.Start.minute()));
    // Whole minutes from start to end, with seconds dropped: 09:10 to 09:40 gives 580 - 550 = 30.
    meeting.Minutes =
        (form.End.hour() * 60 + form.End.minute()) - (form.Start.hour() * 60 + form.Start.minute());
    meeting.Password = NewMeetingPassword();
    // The wait flag and the disabled button are undone first thing in the reply, whatever its
    // kind.
    m_waiting = true;
    Button3->setEnabled(false);
    CreateVideoMeeting(
        MeetingSettingsOf(*CurrentAccount().Client), meeting, this, [this](const TCreateMeetingReply& reply) {
            m_waiting = false;
            Button3->setEnabled(true);
            if (reply.Kind != TCreateMeetingReply::TKind::Created) {
                // On any failure the window stays open with the service's text, so the user can
                // try again.
                Refuse(reply.Text());
                return;
            }
            // The new meeting enters the list from the service; its members then come from the
            // communication server (the change below goes to it before this question).
            if (CurrentAccount().Client && CurrentAccount().Client->MeetingThread)
                CurrentAccount().Client->MeetingThread->QueryMeetings([](bool merged) {
                    // The communication server is asked for the meetings again only when the query
                    // reports true.
                    if (TSession* session = merged ? CurrentSession() : nullptr)
                        session->Post(std::make_unique<TQvGetVideoMeetingAction>(&session->Client()));
                });
            // Announce runs right after the query starts, without waiting for its answer.
            Announce(reply.ConfId);
        });
}

void TForm_createvideomeeting::Announce(const QString& confId)
{
    QStringList ids, mobiles;
    // Every member's id goes into the change; only members with a record add a mobile number.
    for (const TTalkMember& member : std::as_const(m_members)) {
        ids << member.Id;
        if (member.Record)
            mobiles << member.Record->Mobile;
    }
    const QString idLines = video::IdLines(ids);
    const QString name = spSkinEdit1->text();

    auto change = std::make_unique<TQvCreateMeetingAction>(CurrentAccount().Client);
    // Mode maps straight to the command: 0 creates, 1 changes members.
    change->Command = quint8(Mode);
    change->MeetingType = 2;
    change->View = name;
    change->SetMeetingName(confId);
    change->SetCreatorId(CurrentAccount().Client->UserId.toLongLong());
    change->AddedMembers = idLines;
    change->RemovedMembers = name; // the service's meeting name travels here
    // Added and final members get the same full list in both modes.
    change->FinalMembers = idLines;
    change->FailText = QStringLiteral("创建会议附机失败");
    video::PostReported(std::move(change));

    const QString numbers = video::InvitationNumbers(mobiles);
    // SMS goes out only for a new meeting, with the box ticked, and when InvitationDue accepts the
    // numbers.
    if (Mode == 0 && spSkinCheckRadioBox1->isChecked() && video::InvitationDue(numbers)) {
        // Seconds are dropped from the start time shown in the text.
        const QDateTime start(AtDate->date(), QTime(AtTime->time().hour(), AtTime->time().minute()));
        const QString text = video::InvitationText(CurrentAccount().Client->DisplayName, start, name);
        auto sms = std::make_unique<TQvMassSendActionExtend>(CurrentAccount().Client);
        sms->Content = text;
        // Empty pieces of the comma-joined numbers are skipped before the elements are built.
        sms->Elements = sms::BuildElement(numbers.split(u',', Qt::SkipEmptyParts),
                                          sms::PrepareContent(text, sms::KindLong, 0), false);
        sms->SmsType = quint8(sms::KindNormal);
        sms->FailText = QStringLiteral("发送短信失败");
        video::PostReported(std::move(sms));
    }
    // The window closes after posting without waiting for either outcome; each action carries its
    // own failure text.
    close();
}
