#include "conversations/w_meetingtalk.h"

#include "conversations/ChatLineView.h"
#include "conversations/ConversationServices.h"
#include "conversations/TalkSender.h"
#include "conversations/URicheditFun.h"
#include "core/DataModule.h"
#include "core/IdList.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"
#include "platform/TalkMessages.h"
#include "session/ChatRequests.h"
#include "session/Conversations.h"
#include "session/Session.h"

#include "conversations/ColleagueDirectoryService.h"
#include "conversations/MeetingTalkGeometry.h"
#include "conversations/URichEdit.h"
#include "conversations/w_createmeeting.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"
#include "session/MessageTypes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr int MemberRefreshMs = 60000;

QToolButton* MakeButton(const QString& caption, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    return button;
}

// The data of a drag of members out of the member list.
const QString MembersMimeType = QStringLiteral("application/x-tavimo-meeting-members");
constexpr int FilterEditHeight = 22;
constexpr int FilterListHeight = 148;
constexpr int MinimumMobileLength = 8;

QString UserCfgPath()
{
    return CurrentAccount().UserDir.isEmpty() ? QString()
                                              : CurrentAccount().UserDir + QStringLiteral("User.cfg");
}

// Mouse and drag events of the member list's viewport: drops from the colleague
// directory, and the start of a drag of the selected members.
class TMemberListEvents : public QObject {
public:
    explicit TMemberListEvents(TForm_meetingtalk* window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (m_window->AcceptsDrop(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!m_window->AcceptsDrop(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            m_window->DropMime(drop->mimeData());
            return true;
        }
        case QEvent::MouseButtonPress:
            m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_pressed = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseButtonRelease:
            m_pressed = false;
            break;
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!m_pressed || !(move->buttons() & Qt::LeftButton) || !m_window->IsCreator() ||
                (move->position().toPoint() - m_pressAt).manhattanLength() <
                    QApplication::startDragDistance())
                break;
            m_pressed = false;
            StartDrag(static_cast<QWidget*>(watched));
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void StartDrag(QWidget* viewport)
    {
        QStringList ids;
        for (QListWidgetItem* item : m_window->ListView1->selectedItems())
            ids << item->data(Qt::UserRole).toString();
        if (ids.isEmpty())
            return;
        auto* mime = new QMimeData; // owned by the drag
        mime->setData(MembersMimeType, ids.join(u',').toLatin1());
        auto* drag = new QDrag(viewport); // deletes itself
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        const QPoint at = m_window->ListView1->mapFromGlobal(QCursor::pos());
        m_window->MemberDragEnded(!m_window->ListView1->rect().contains(at));
    }

    TForm_meetingtalk* m_window;
    QPoint m_pressAt;
    bool m_pressed = false;
};

} // namespace

TForm_meetingtalk::TForm_meetingtalk(QWidget* owner) : TTalkWindow(owner)
{
    setWindowTitle(QStringLiteral("会议消息"));
    setAcceptDrops(true);

    SpeedButton6 = MakeButton(QStringLiteral("退出会议"), spSkinPanel4);
    SpeedButton2 = MakeButton(QStringLiteral("成员管理"), spSkinPanel4);
    SpeedButton2->setToolTip(QStringLiteral("邀请"));
    SpeedButton5 = MakeButton(QStringLiteral("发送短信"), spSkinPanel4);
    SpeedButton1 = MakeButton(QStringLiteral("视频会议"), spSkinPanel4);
    for (QToolButton* button : {SpeedButton6, SpeedButton2, SpeedButton4, SpeedButton5, SpeedButton1})
        m_titleButtons->addWidget(button);
    connect(SpeedButton6, &QToolButton::clicked, this, [this] { LeaveMeetingClick(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { ManageMembers(); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SendSmsToMembers(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { OpenVideoMeeting(this, Members); });

    // Members: refreshed every minute from the records the directory keeps current; a
    // double click opens the colleague's conversation.
    auto* refresh = new QTimer(this);
    refresh->setInterval(MemberRefreshMs);
    connect(refresh, &QTimer::timeout, this, [this] { RefreshMembers(); });
    refresh->start();
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        if (item)
            emit ChatRequests().openFriendTalk(item->data(Qt::UserRole).toString());
    });
    ListView1->setMouseTracking(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->installEventFilter(new TMemberListEvents(this));

    // The heading with the member search toggle.
    if (auto* panel = qobject_cast<QVBoxLayout*>(PanelFriendList->layout())) {
        auto* heading = new QHBoxLayout;
        panel->removeWidget(Label_GroupHeard);
        heading->addWidget(Label_GroupHeard, 1);
        spPngImageView1 = new QToolButton(PanelFriendList);
        spPngImageView1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        spPngImageView1->setToolTip(QStringLiteral("查找"));
        spPngImageView1->setAutoRaise(true);
        heading->addWidget(spPngImageView1);
        panel->insertLayout(0, heading);
        connect(spPngImageView1, &QToolButton::clicked, this, [this] { ToggleMemberFilter(); });
    }

    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!SelectedMember())
            return;
        PrepareMemberMenu();
        spSkinPopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });

    auto* font = MakeButton(QStringLiteral("字体"), spSkinPanel3);
    auto* picture = MakeButton(QStringLiteral("插入图片"), spSkinPanel3);
    auto* capture = MakeButton(QStringLiteral("截取屏幕"), spSkinPanel3);
    capture->setObjectName(QStringLiteral("CaptureButton"));
    for (QToolButton* button : {HistoryButton, capture, picture, FaceButton, font})
        m_tools->addWidget(button);
    m_tools->addStretch(1);
    connect(font, &QToolButton::clicked, this, [this] { ChooseInputFont(); });
    connect(picture, &QToolButton::clicked, this, [this] { InsertPictureFile(); });
    connect(capture, &QToolButton::clicked, this, [this] { CaptureScreen(); });
}

void TForm_meetingtalk::FormShow()
{
    ApplyGeometry();
    if (CurrentAccount().Data)
        LoadTitlePicture(CurrentAccount().Data->spSkinData1.Name());
    RegisterWindowKey(MeetingId);
    setWindowTitle(MeetingTitle);
    if (auto* capture = findChild<QToolButton*>(QStringLiteral("CaptureButton")))
        capture->setToolTip(CaptureKey.Hint());
    const QString own = OwnUserId();
    SpeedButton6->setEnabled(!Fixed && !(own.isEmpty() ? false : own.toLongLong() == CreatorId));
    SpeedButton2->setEnabled(!Fixed);
    RefreshMembers();
    ShowRightPanel(rightpanel::MemberList);
}

bool TForm_meetingtalk::HasRunningTransfers() const
{
    return !MeetingId.isEmpty() && HasTransTask(MeetingId, QString());
}

void TForm_meetingtalk::ShowFileOffer(qint64 senderId)
{
    ShowTransferOffer(MeetingId, QString::number(senderId));
}

void TForm_meetingtalk::ChangeMembers(const QString& added, const QString& removed)
{
    const IDirectoryLookup* directory = DirectoryLookup();
    for (const QString& id : idlist::Split(added)) {
        if (Members.ContainsId(id))
            continue;
        std::shared_ptr<TFriendUser> record;
        if (directory) {
            record = directory->FindColleague(id);
            if (!record)
                continue; // only colleagues the directory knows
        }
        Members.AddMember(id, std::move(record));
    }
    for (const QString& id : idlist::Split(removed))
        Members.RemoveMember(id);
    RefreshMembers();
}

bool TForm_meetingtalk::HandleTalkMessage(TWindowMessageEvent& message)
{
    switch (message.message()) {
    case WM_MEETING_MEMBERS: {
        const TMessageTexts texts = TakeMessageTexts(message);
        ChangeMembers(texts.WParamText, texts.LParamText);
        return true;
    }
    case WM_SEND_TIMEOUT: {
        const TMessageTexts texts = TakeMessageTexts(message);
        ShowSendTimeout(texts.WParamText, texts.LParamText);
        return true;
    }
    case WM_PICTURE_CHANGED:
        return true; // the group window shows no pictures
    default:
        return HandleFileMessage(message);
    }
}

QString TForm_meetingtalk::ChatKey() const
{
    return TConversations::MeetingKey(MeetingId);
}

void TForm_meetingtalk::ShowLine(const TChatLine& line)
{
    TLineHeading heading;
    heading.Reply = TLineHeading::ReplyToSender;
    if (const IDirectoryLookup* directory = DirectoryLookup()) {
        const std::shared_ptr<TFriendUser> sender = directory->FindColleague(QString::number(line.SenderId));
        if (!sender)
            return; // a sender the directory does not know is not shown
        heading.SenderName = sender->Name;
    }
    if (msgtype::IsChatText(line.MsgType)) {
        const bool offered = !AppendChatLine(Memo2, ChatKey(), line, heading).isEmpty();
        ScrollToEnd();
        // An offline file's notice became its link: the member list shows the transfers.
        if (offered)
            ShowRestingPanel();
    } else if (line.MsgType == msgtype::MeetingFileOffer || line.MsgType == msgtype::MeetingFileNotice) {
        ShowFileOffer(line.SenderId);
    }
    FlashIfInactive();
}

void TForm_meetingtalk::ShowUnread()
{
    const TLineBatch batch(Memo2);
    TLineHeading heading;
    heading.Reply = TLineHeading::ReplyToSender;
    for (const TChatLine& line : Conversations().TakeUnread(ChatKey())) {
        if (msgtype::IsChatText(line.MsgType)) {
            AppendChatLine(Memo2, ChatKey(), line, heading);
        } else if (line.MsgType == msgtype::MeetingFileOffer || line.MsgType == msgtype::MeetingFileNotice) {
            show();
            ShowFileOffer(line.SenderId);
        }
    }
}

bool TForm_meetingtalk::IsCreator() const
{
    const QString own = OwnUserId();
    return !own.isEmpty() && own.toLongLong() == CreatorId;
}

void TForm_meetingtalk::Send()
{
    TOutgoingMessage message;
    if (!PrepareMessage(message))
        return;
    emit ChatRequests().addRecentContact(MeetingId);
    SendOutgoing(message);
}

void TForm_meetingtalk::SendOutgoing(const TOutgoingMessage& message)
{
    DeliverOutgoing(message);
    ShowOwnMessage(message.Rich, message.Time);
}

void TForm_meetingtalk::DeliverOutgoing(const TOutgoingMessage& message)
{
    auto action = std::make_unique<TQvSendMeetingMessageAction>(CurrentAccount().Client);
    action->SenderId = OwnUserId().toLongLong();
    action->SendTime = message.Time;
    QString targets;
    for (const QString& id : Members.Ids())
        targets += id + QStringLiteral("\r\n");
    action->Targets = targets;
    action->MeetingName = MeetingTitle;
    action->MeetingId = MeetingId;
    action->MsgType = MeetingKind == 1 ? msgtype::MeetingChat : msgtype::Chat;
    action->SetContent(gbk::decode(message.Rich));
    action->ExtContent = message.Plain;
    action->DeliveryId = message.DeliveryId;
    if (TSession* session = CurrentSession()) {
        const QPointer<TForm_meetingtalk> self(this);
        session->Deliver(std::move(action), [self](TQvAction* failed) { DeliveryFailed(self, failed); });
    }
}

void TForm_meetingtalk::ResendUndelivered(const QString& deliveryId)
{
    const std::optional<TOutgoingMessage> line =
        TakeForResend(Undelivered, Memo2, deliveryId, AppClock().now());
    if (!line)
        return;
    // Shown and stored once: it goes out again with its own mark.
    Conversations().MarkUndelivered({OwnUserId()}, MeetingId, line->Rich, false);
    DeliverOutgoing(*line);
}

bool TForm_meetingtalk::HandleLinkCommand(const QString& text)
{
    const std::optional<QString> deliveryId = ResendClickId(text);
    if (!deliveryId)
        return false;
    ResendUndelivered(*deliveryId);
    return true;
}

void TForm_meetingtalk::ShowOwnMessage(const QByteArray& rtf, const QDateTime& time)
{
    memo_talk->clear();
    const QString ownName = OwnDisplayName();
    TChatLine line;
    line.SenderId = OwnUserId().toLongLong();
    line.SenderName = ownName;
    line.Time = AppClock().now();
    line.MsgType = MeetingKind == 1 ? msgtype::MeetingChat : msgtype::Chat;
    line.Content = rtf;
    Conversations().AddOwn(OwnUserId(), MeetingId, line);
    AppendOwnMessage(Memo2, ownName, time, rtf);
    memo_talk->setFocus();
}

void TForm_meetingtalk::DeliveryFailed(const QPointer<TForm_meetingtalk>& window, TQvAction* action)
{
    const TActionResult result = action ? action->Result() : TActionResult();
    const auto* message = std::get_if<actionresult::TMeetingChat>(&result);
    if (!message)
        return;
    const QByteArray rich = gbk::encode(message->Content);
    // The history keeps the line as not delivered.
    Conversations().MarkUndelivered({OwnUserId()}, message->MeetingId, rich);
    if (TForm_meetingtalk* open = window.data(); open != nullptr && open->isVisible()) {
        // The window shows the line already: the note and its link follow it.
        AppendSendTimeout(open->Memo2, rich, false, AppClock().now());
        open->Undelivered.append({message->SendTime, rich, message->ExtContent, message->DeliveryId});
        AppendResendLink(open->Memo2, message->DeliveryId);
        open->ScrollToEnd();
        return;
    }
    emit ChatRequests().openMeetingTalk(message->MeetingId);
    if (CurrentAccount().Data) {
        if (HWND open = CurrentAccount().Data->OpenWindows.Find(message->MeetingId))
            SendTextMessage(open, WM_SEND_TIMEOUT, message->Content, message->DeliveryId);
    }
}

void TForm_meetingtalk::ShowSendTimeout(const QString& rtf, const QString& deliveryId)
{
    const QByteArray rich = gbk::encode(rtf);
    const QDateTime now = AppClock().now();
    AppendSendTimeout(Memo2, rich, true, now);
    Undelivered.append({now, rich, MessageContentText(rich), deliveryId});
    AppendResendLink(Memo2, deliveryId);
    ScrollToEnd();
}

void TForm_meetingtalk::PostChange(const TMeetingChange& change)
{
    PostMeetingChange(change, MeetingKind, MeetingTitle, MeetingId, CreatorId);
}

void TForm_meetingtalk::LeaveMeetingClick()
{
    if (Fixed || IsCreator())
        return;
    if (!TSkinMessage::Ask(QStringLiteral("是否真的退出会议?")))
        return;
    emit ChatRequests().leaveMeeting(MeetingId);
    close();
}

void TForm_meetingtalk::ManageMembers()
{
    if (Fixed)
        return;
    TForm_createmeeting chooser(this);
    chooser.Mode = 1;
    chooser.Label1->hide();
    chooser.Edit1->hide();
    chooser.Edit1->setText(MeetingTitle);
    chooser.MeetingId = MeetingId;
    chooser.MeetingType = MeetingKind;
    chooser.Chosen = Members;
    chooser.PreviousMembers = Members;
    chooser.CreatorId = CreatorId;
    chooser.MayRemove = IsCreator();
    if (!chooser.MayRemove) {
        chooser.Button2->setEnabled(false);
        chooser.Button4->setEnabled(false);
    }
    chooser.exec();
    if (!chooser.Confirmed)
        return;
    TTalkMemberList rebuilt;
    for (const TTalkMember& member : std::as_const(chooser.Chosen)) {
        if (MemberOnline(member))
            rebuilt.prepend(member);
        else
            rebuilt.append(member);
    }
    Members = rebuilt;
    RefreshMembers();
}

void TForm_meetingtalk::DropColleagues(const QStringList& ids)
{
    if (Fixed)
        return;
    const TMeetingChange change = meetingmembers::DragInLists(Members.Ids(), ids);
    if (change.Added.isEmpty())
        return;
    const IDirectoryLookup* directory = DirectoryLookup();
    for (const QString& id : idlist::Split(change.Added))
        Members.AddMember(id, directory ? directory->FindColleague(id) : nullptr);
    PostChange(change);
    RefreshMembers();
}

void TForm_meetingtalk::DragMembersOut(const QStringList& ids)
{
    if (!IsCreator())
        return;
    const TMeetingChange change =
        meetingmembers::DragOutLists(Members.Ids(), ids, QString::number(CreatorId));
    if (change.Removed.isEmpty())
        return;
    PostChange(change);
}

void TForm_meetingtalk::ApplyGeometry()
{
    const TMeetingTalkGeometry g = TMeetingTalkGeometry::Read(UserCfgPath());
    move(g.Left, g.Top);
    resize(g.Width, g.Height);
    // The input area is the second part of the splitter around the display.
    QWidget* leftDown = memo_talk->parentWidget();
    if (auto* splitter = qobject_cast<QSplitter*>(leftDown ? leftDown->parentWidget() : nullptr)) {
        const QList<int> sizes = splitter->sizes();
        const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
        if (total > g.LeftDownHeight)
            splitter->setSizes({total - g.LeftDownHeight, g.LeftDownHeight});
        else
            splitter->setSizes({g.Height - g.LeftDownHeight, g.LeftDownHeight});
    }
    if (g.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm_meetingtalk::SaveGeometry() const
{
    TMeetingTalkGeometry g;
    g.Maximized = isMaximized();
    if (!g.Maximized) {
        const int historyExtra = RightPanelMode() == rightpanel::History ? 100 : 0;
        g.Height = height();
        g.Width = width() - historyExtra;
        g.Top = y();
        g.Left = x();
        if (const QWidget* leftDown = memo_talk->parentWidget())
            g.LeftDownHeight = leftDown->height();
        g.RightPanelWidth = Panel_Right->width() - historyExtra;
    }
    g.Write(UserCfgPath());
}

void TForm_meetingtalk::closeEvent(QCloseEvent* event)
{
    TTalkWindow::closeEvent(event);
    if (event->isAccepted())
        SaveGeometry();
}

const TTalkMember* TForm_meetingtalk::SelectedMember() const
{
    const QList<QListWidgetItem*> selected = ListView1->selectedItems();
    QListWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected())
        item = selected.isEmpty() ? nullptr : selected.first();
    if (!item)
        return nullptr;
    const int index = Members.IndexOfId(item->data(Qt::UserRole).toString());
    return index >= 0 ? &Members.at(index) : nullptr;
}

bool TForm_meetingtalk::AcceptsDrop(const QMimeData* mime) const
{
    const IColleagueDirectory* directory = ColleagueDirectory();
    return !Fixed && mime && directory && !directory->DraggedColleagues(mime).isEmpty();
}

void TForm_meetingtalk::DropMime(const QMimeData* mime)
{
    if (AcceptsDrop(mime))
        DropColleagues(ColleagueDirectory()->DraggedColleagues(mime));
}

void TForm_meetingtalk::MemberDragEnded(bool outsideList)
{
    if (!outsideList)
        return;
    QStringList ids;
    for (QListWidgetItem* item : ListView1->selectedItems())
        ids << item->data(Qt::UserRole).toString();
    if (!ids.isEmpty())
        DragMembersOut(ids);
}

void TForm_meetingtalk::ToggleMemberFilter()
{
    if (MemberFilterEdit) {
        delete MemberFilterList;
        MemberFilterList = nullptr;
        delete MemberFilterEdit;
        MemberFilterEdit = nullptr;
        return;
    }
    auto* panel = qobject_cast<QVBoxLayout*>(PanelFriendList->layout());
    MemberFilterEdit = new QLineEdit(PanelFriendList);
    MemberFilterEdit->setFixedHeight(std::max(FilterEditHeight, MemberFilterEdit->sizeHint().height()));
    if (panel)
        panel->insertWidget(1, MemberFilterEdit);
    connect(MemberFilterEdit, &QLineEdit::textChanged, this,
            [this](const QString& text) { FilterMembers(text); });
    MemberFilterEdit->setFocus();
}

void TForm_meetingtalk::FilterMembers(const QString& text)
{
    if (text.isEmpty()) {
        delete MemberFilterList;
        MemberFilterList = nullptr;
        return;
    }
    if (!MemberFilterList) {
        MemberFilterList = new QListWidget(PanelFriendList);
        MemberFilterList->setFixedHeight(FilterListHeight);
        if (auto* panel = qobject_cast<QVBoxLayout*>(PanelFriendList->layout()))
            panel->insertWidget(MemberFilterEdit ? panel->indexOf(MemberFilterEdit) + 1 : 1,
                                MemberFilterList);
        connect(MemberFilterList, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { OpenFilteredMember(MemberFilterList->row(item)); });
    }
    MemberFilterList->clear();
    for (const TTalkMember& member : std::as_const(Members)) {
        const QString name = MemberName(member);
        if (name.contains(text, Qt::CaseSensitive))
            MemberFilterList->addItem(MemberContact(member).GroupName + QStringLiteral("  ") + name + u'(' +
                                      member.Id + u')');
    }
    MemberFilterList->show();
}

void TForm_meetingtalk::OpenFilteredMember(int row)
{
    if (!MemberFilterList || row < 0 || row >= MemberFilterList->count())
        return;
    const QString line = MemberFilterList->item(row)->text();
    const qsizetype open = line.lastIndexOf(u'(');
    if (open >= 0 && line.endsWith(u')'))
        emit ChatRequests().openFriendTalk(line.mid(open + 1, line.size() - open - 2));
    MemberFilterList->clearSelection();
    MemberFilterList->hide();
}

void TForm_meetingtalk::PrepareMemberMenu()
{
    // Made at first use: a menu is a window of its own, so windows that never show it
    // have none.
    if (!spSkinPopupMenu1) {
        spSkinPopupMenu1 = new QMenu(this);
        const std::pair<const char*, const char*> entries[] = {
            {"N7", "发送消息"},      {"N9", "发送短信"},      {"N10", "发送文件"}, {"N14", "创建视频会议"},
            {"N11", "查看详细资料"}, {"N12", "查看历史记录"}, {"N13", "网络电话"},
        };
        for (const auto& [name, caption] : entries) {
            QAction* action = spSkinPopupMenu1->addAction(QString::fromUtf8(caption));
            action->setObjectName(QString::fromLatin1(name));
            const QString command = QString::fromLatin1(name);
            connect(action, &QAction::triggered, this, [this, command] { MemberMenuCommand(command); });
        }
    }
    const TTalkMember* member = SelectedMember();
    if (!member)
        return;
    const bool other = member->Id != OwnUserId();
    for (QAction* action : spSkinPopupMenu1->actions()) {
        const QString name = action->objectName();
        if (name != u"N13")
            action->setVisible(other);
        if (name == u"N9")
            action->setEnabled(MemberContact(*member).Mobile.size() >= MinimumMobileLength);
        else if (name == u"N13")
            action->setEnabled(CurrentAccount().Client && CurrentAccount().Client->PhoneEnabled);
        else if (name == u"N14")
            action->setEnabled(CurrentAccount().Client && CurrentAccount().Client->VideoMeetingEnabled &&
                               CurrentAccount().Client->VideoMeetingCount > 0);
    }
}

void TForm_meetingtalk::MemberMenuCommand(const QString& name)
{
    const TTalkMember* member = SelectedMember();
    if (!member)
        return;
    const QString id = member->Id;
    if (name == u"N7") {
        emit ChatRequests().openFriendTalk(id);
    } else if (name == u"N14") {
        OpenVideoMeeting(this, Members);
    } else {
        emit ChatRequests().colleagueCommand(id, name);
    }
}
