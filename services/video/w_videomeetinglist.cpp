/*
 * Shows the meetings held by the client's meeting thread in a four-column list and lets the user
 * act on the selected one. The constructor builds the list and seven buttons, asks the meeting
 * thread to query meetings, and starts a one-second timer. Each tick copies the thread's items
 * into Meetings, and Fill rebuilds the rows while keeping the selection by ConfId. Every handler
 * finds its meeting again through Selected, which maps the row's stored ConfId back to an entry of
 * Meetings, so the pointer it returns lives only until the next tick replaces that list. Create
 * and change open the create/modify window, delete goes to the service and then to the
 * communication server, and the other buttons remind by SMS, copy the address or open it.
 */
#include "services/video/w_videomeetinglist.h"

#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetingClient.h"
#include "core/VideoMeetingService.h"
#include "core/VideoMeetings.h"
#include "platform/MessageBox.h"
#include "services/sms/SmsServices.h"
#include "services/video/CreateRules.h"
#include "services/video/MeetingRows.h"
#include "services/video/VideoServices.h"
#include "services/video/w_createvideomeeting.h"
#include "session/DirectoryLookup.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString OwnId()
{
    // An empty id while the current account has no client; HostColumn and ButtonsFor then get the
    // empty id.
    return CurrentAccount().Client ? CurrentAccount().Client->UserId : QString();
}

std::shared_ptr<TFriendUser> Colleague(const QString& id)
{
    const IDirectoryLookup* directory = DirectoryLookup();
    // Null when no directory lookup is available, so callers must treat every id as an unknown
    // colleague then.
    return directory ? directory->FindColleague(id) : nullptr;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TForm_videomeetinglist::TForm_videomeetinglist(QWidget* owner)
    : TToolWindow(QStringLiteral("视频会议列表"), owner)
{
    setWindowFlag(Qt::Window);
    // With WA_DeleteOnClose, the Cancel button's close() destroys the window, which is why the
    // delete callback holds the window only through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("视频会议列表"));
    resize(560, 360);

    auto* layout = new QVBoxLayout(this);
    spSkinListView1 = new QTreeWidget(this);
    spSkinListView1->setObjectName(QStringLiteral("spSkinListView1"));
    spSkinListView1->setRootIsDecorated(false);
    spSkinListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    spSkinListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fill writes the columns in this order, and column 0 also carries the meeting's ConfId under
    // Qt::UserRole.
    spSkinListView1->setHeaderLabels({QStringLiteral("会议名称"), QStringLiteral("主持人"),
                                      QStringLiteral("开会时间"), QStringLiteral("状态")});
    layout->addWidget(spSkinListView1, 1);

    auto* buttons = new QHBoxLayout;
    spSkinButton2 = Button(QStringLiteral("创建"), "spSkinButton2", this);
    spSkinButton3 = Button(QStringLiteral("修改"), "spSkinButton3", this);
    spSkinButton4 = Button(QStringLiteral("删除"), "spSkinButton4", this);
    spSkinButton5 = Button(QStringLiteral("发送短信提醒"), "spSkinButton5", this);
    spSkinButton6 = Button(QStringLiteral("复制会议地址到剪贴板"), "spSkinButton6", this);
    spSkinButton7 = Button(QStringLiteral("进入会议"), "spSkinButton7", this);
    Button4 = Button(QStringLiteral("取消(&N)"), "Button4", this);
    for (QPushButton* b :
         {spSkinButton2, spSkinButton3, spSkinButton4, spSkinButton5, spSkinButton6, spSkinButton7, Button4})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // Each lambda has this as its context object, so the connections end when the window is
    // destroyed.
    connect(spSkinButton2, &QPushButton::clicked, this, [this] { spSkinButton2Click(); });
    connect(spSkinButton3, &QPushButton::clicked, this, [this] { spSkinButton3Click(); });
    connect(spSkinButton4, &QPushButton::clicked, this, [this] { spSkinButton4Click(); });
    connect(spSkinButton5, &QPushButton::clicked, this, [this] { spSkinButton5Click(); });
    connect(spSkinButton6, &QPushButton::clicked, this, [this] { spSkinButton6Click(); });
    connect(spSkinButton7, &QPushButton::clicked, this, [this] { spSkinButton7Click(); });
    connect(Button4, &QPushButton::clicked, this, &QWidget::close);
    // Fill blocks this signal while it rebuilds the rows and then calls the handler once itself.
    connect(spSkinListView1, &QTreeWidget::itemSelectionChanged, this,
            [this] { spSkinListView1SelectItem(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Besides the delete callback, this tick is the only thing that refreshes the rows, so a
    // change in the thread's list shows up within about a second.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // The first timeout comes one interval after start, so the list stays empty for the first
    // second.
    Timer1->start();

    // The meetings of the coming days, asked of the service now; the tick shows them.
    if (CurrentAccount().Client && CurrentAccount().Client->MeetingThread)
        CurrentAccount().Client->MeetingThread->QueryMeetings();
}

void TForm_videomeetinglist::Timer1Timer()
{
    // Replaces Meetings as a whole, with an empty list when there is no client or meeting thread,
    // which invalidates any pointer Selected returned earlier.
    Meetings = CurrentAccount().Client && CurrentAccount().Client->MeetingThread
                   ? CurrentAccount().Client->MeetingThread->Items()
                   : QList<TVideoMeetingItem>();
    Fill();
}

void TForm_videomeetinglist::Fill()
{
    // Only the ConfId is kept, because clear() below drops the row. When the selected meeting is
    // missing from the new Meetings, Selected returns null, keep stays empty and no row is
    // reselected.
    const TVideoMeetingItem* selected = Selected();
    const QString keep = selected ? selected->ConfId : QString();
    const QString own = OwnId();
    // The user by his name, as colleagues see him; the sign-in account while it is unknown.
    const TQvClient* client = CurrentAccount().Client;
    // Example: with DisplayName empty and UserName "u100", ownName is "u100"; with no client it is
    // empty.
    const QString ownName = !client                         ? QString()
                            : client->DisplayName.isEmpty() ? client->UserName
                                                            : client->DisplayName;
    // Maps a host id to the colleague's Name, or to an empty text when the id is unknown or there
    // is no directory; HostColumn decides how that is shown.
    auto nameOf = [](const QString& id) {
        const std::shared_ptr<TFriendUser> colleague = Colleague(id);
        return colleague ? colleague->Name : QString();
    };
    // Blocking stops clear() and setSelected from calling spSkinListView1SelectItem for each
    // intermediate selection state.
    QSignalBlocker quiet(spSkinListView1);
    spSkinListView1->clear();
    QTreeWidgetItem* again = nullptr;
    for (const TVideoMeetingItem& m : std::as_const(Meetings)) {
        auto* row = new QTreeWidgetItem(spSkinListView1,
                                        {m.Subject, video::HostColumn(m, own, ownName, nameOf),
                                         video::TimeColumn(m.StartText), video::StatusColumn(m.Status)});
        // Selected uses only this stored ConfId, not the visible texts, to map a row back to
        // Meetings.
        row->setData(0, Qt::UserRole, m.ConfId);
        // An empty kept id matches no row. With duplicate ConfIds the last matching row is the one
        // reselected.
        if (!keep.isEmpty() && m.ConfId == keep)
            again = row;
    }
    if (again)
        again->setSelected(true);
    // After unblocking, a single explicit call updates the buttons for the final selection.
    quiet.unblock();
    spSkinListView1SelectItem();
}

const TVideoMeetingItem* TForm_videomeetinglist::Selected() const
{
    const QList<QTreeWidgetItem*> rows = spSkinListView1->selectedItems();
    if (rows.isEmpty())
        return nullptr;
    // Only the first selected row counts. The search is linear, so with duplicate ConfIds the
    // first entry of Meetings is returned.
    const QString confId = rows.first()->data(0, Qt::UserRole).toString();
    for (const TVideoMeetingItem& m : Meetings)
        if (m.ConfId == confId)
            return &m;
    return nullptr;
}

void TForm_videomeetinglist::spSkinListView1SelectItem()
{
    const TVideoMeetingItem* m = Selected();
    // ButtonsFor uses the meeting and the user's own id to decide which of change, delete, remind,
    // copy and join are enabled.
    const video::TRowButtons b = m ? video::ButtonsFor(*m, OwnId()) : video::TRowButtons{};
    if (!m)
        return;
    spSkinButton3->setEnabled(b.Change);
    spSkinButton4->setEnabled(b.Remove);
    spSkinButton5->setEnabled(b.Remind);
    spSkinButton6->setEnabled(b.Copy);
    spSkinButton7->setEnabled(b.Join);
}

void TForm_videomeetinglist::spSkinButton2Click()
{
    // Permission is checked before balance, so a client without video meetings sees only the
    // permission message.
    if (!CurrentAccount().Client || !CurrentAccount().Client->VideoMeetingEnabled) {
        TSkinMessage::Show(this, QStringLiteral("您没有创建权限，请与管理员联系"));
        return;
    }
    if (!CurrentAccount().Client->VideoMeetingOk) {
        TSkinMessage::Show(this, QStringLiteral("余额不足"));
        return;
    }
    // When FocusOpenWindow reports a window with this title, no second create/modify window opens;
    // the change handler uses the same title check.
    if (FocusOpenWindow(QStringLiteral("创建修改视频会议")))
        return;
    auto* window = new TForm_createvideomeeting(this);
    // Mode is 0 here and 1 in spSkinButton3Click.
    window->Mode = 0;
    window->move(pos());
    window->show();
}

void TForm_videomeetinglist::spSkinButton3Click()
{
    const TVideoMeetingItem* m = Selected();
    // Both a missing selection and an already open create/modify window end the click; an open
    // window is not refilled with this meeting.
    if (!m || FocusOpenWindow(QStringLiteral("创建修改视频会议")))
        return;
    auto* window = new TForm_createvideomeeting(this);
    window->Mode = 1;
    window->spSkinEdit1->setText(m->Subject);
    TTalkMemberList members;
    // Only invited ids that the directory knows become members. Unknown ids are dropped without
    // notice, so the change window can list fewer people than the meeting has.
    for (const QString& id : video::InvitedIds(m->Members))
        if (std::shared_ptr<TFriendUser> colleague = Colleague(id))
            members.AddMember(id, colleague);
    window->SetMembers(members);
    window->spSkinCheckRadioBox1->setEnabled(false);
    // The ConfId ties the edit to the existing meeting.
    window->ConfId = m->ConfId;
    // ListTime parses the list's start and end texts. An unparsable text gives an invalid
    // QDateTime, and the matching fields then keep what the window set itself.
    const QDateTime start = video::ListTime(m->StartText);
    const QDateTime end = video::ListTime(m->EndText);
    if (start.isValid()) {
        window->AtDate->setDate(start.date());
        window->AtTime->setTime(start.time());
    }
    // Only the time part of the end is put into the window.
    if (end.isValid())
        window->DateTimePicker2->setTime(end.time());
    window->move(pos());
    window->show();
}

void TForm_videomeetinglist::spSkinButton4Click()
{
    const TVideoMeetingItem* selected = Selected();
    if (!selected || !CurrentAccount().Client)
        return;
    // The meeting is copied because the pointer into Meetings lasts only until the next tick, and
    // the asynchronous callback below captures this copy.
    const TVideoMeetingItem m = *selected;
    // Any answer other than mrYes cancels the deletion.
    if (TSkinMessage::Show(this, QStringLiteral("是否真的删除会议") + m.Subject + u'?',
                           TMessageKind::Question) != mrYes)
        return;
    // The communication server is told whatever the service answers; the row goes when it
    // accepts (the main window's success handler removes the meeting).
    // The deletion goes on when the window closes meanwhile.
    DeleteVideoMeeting(MeetingSettingsOf(*CurrentAccount().Client), m.ConfId, QCoreApplication::instance(),
                       [self = QPointer<TForm_videomeetinglist>(this), m](bool answered) {
                           if (!answered)
                               TSkinMessage::Notify(self, QStringLiteral("视频会议主机拒绝删除"));
                           // The account may be gone by the time the service answers; without a
                           // client no server action is posted.
                           if (!CurrentAccount().Client)
                               return;
                           // The action is built against the client current at callback time, not
                           // the one at click time.
                           auto change = std::make_unique<TQvCreateMeetingAction>(CurrentAccount().Client);
                           change->Command = 2;
                           change->MeetingType = 2;
                           change->View = m.Subject;
                           change->SetMeetingName(m.ConfId);
                           change->SetCreatorId(CurrentAccount().Client->UserId.toLongLong());
                           // The member list comes from the copy taken at click time, so every
                           // member of the meeting receives the change.
                           change->FinalMembers = m.Members;
                           // This text is what gets reported if the server refuses the change.
                           change->FailText = QStringLiteral("删除会议失败");
                           video::PostReported(std::move(change));
                           // The QPointer becomes null once the window is destroyed, so the
                           // refresh runs only on a live window.
                           if (self)
                               self->Timer1Timer();
                       });
}

void TForm_videomeetinglist::spSkinButton5Click()
{
    const TVideoMeetingItem* m = Selected();
    if (!m)
        return;
    TRecipientList recipients;
    // The recipients are the invited colleagues the directory knows, each with the mobile number
    // from their directory entry.
    for (const QString& id : video::InvitedIds(m->Members))
        if (std::shared_ptr<TFriendUser> colleague = Colleague(id))
            recipients << TRecipient{colleague->Mobile, TItemData(colleague)};
    // When no invitee is known, nothing opens and nothing is shown.
    if (!recipients.isEmpty())
        OpenSendSms(this, QStringLiteral("2"), recipients, false);
}

void TForm_videomeetinglist::spSkinButton6Click()
{
    const TVideoMeetingItem* m = Selected();
    if (!m || !CurrentAccount().Client)
        return;
    // The address is built from the client's OA url, the ConfId and the company code, and it
    // replaces the clipboard text without any confirmation.
    QGuiApplication::clipboard()->setText(
        video::CopyAddress(CurrentAccount().Client->OaUrl, m->ConfId, CurrentAccount().Client->CompanyCode));
}

void TForm_videomeetinglist::spSkinButton7Click()
{
    const TVideoMeetingItem* m = Selected();
    if (!m || !CurrentAccount().Client)
        return;
    // Uses the same inputs as the copy plus the display name, and opens the address with this
    // window as the parent.
    video::OpenInBrowser(video::JoinAddress(CurrentAccount().Client->OaUrl, m->ConfId,
                                            CurrentAccount().Client->CompanyCode,
                                            CurrentAccount().Client->DisplayName),
                         this);
}
