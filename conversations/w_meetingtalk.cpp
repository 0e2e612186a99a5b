#include "conversations/w_meetingtalk.h"

#include "conversations/NotAvailable.h"
#include "conversations/TalkHost.h"
#include "conversations/TalkMessages.h"
#include "conversations/URicheditFun.h"
#include "core/DataModule.h"
#include "core/IdList.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"

#include "conversations/URichEdit.h"
#include "conversations/w_createmeeting.h"
#include "core/U_Actions.h"
#include "platform/Gbk.h"
#include "platform/MessageBox.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

const QString HeaderGap = QStringLiteral("     ");
constexpr qsizetype MaxMessageBytes = 307200;
constexpr int MemberRefreshMs = 60000;
constexpr int SentIndentTwips = 250;

// The input as sent: its paragraphs indented by 250 twips, as RTF.
QByteArray IndentedRtf(QTextEdit* input)
{
    QTextCursor cursor = input->textCursor();
    input->selectAll();
    SetParaIndent(input, SentIndentTwips);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    RichEditStreamOut(input, out);
    SetParaIndent(input, 0);
    input->setTextCursor(cursor);
    return out.data();
}

QToolButton* MakeButton(const QString& caption, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    return button;
}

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
    connect(SpeedButton5, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("发送短信")); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("视频会议")); });

    // Members: refreshed every minute from the records the directory keeps current; a
    // double click opens the colleague's conversation.
    auto* refresh = new QTimer(this);
    refresh->setInterval(MemberRefreshMs);
    connect(refresh, &QTimer::timeout, this, [this] { RefreshMembers(); });
    refresh->start();
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        if (item && TalkHost().OpenFriendTalk)
            TalkHost().OpenFriendTalk(item->data(Qt::UserRole).toString());
    });

    auto* font = MakeButton(QStringLiteral("字体"), spSkinPanel3);
    auto* picture = MakeButton(QStringLiteral("插入图片"), spSkinPanel3);
    auto* capture = MakeButton(QStringLiteral("截取屏幕"), spSkinPanel3);
    capture->setToolTip(QStringLiteral("截取屏幕"));
    for (QToolButton* button : {HistoryButton, capture, picture, FaceButton, font})
        m_tools->addWidget(button);
    m_tools->addStretch(1);
    connect(font, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("字体设置")); });
    connect(picture, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("插入图片")); });
    connect(capture, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("截取屏幕")); });
}

void TForm_meetingtalk::FormShow()
{
    if (DataModule1)
        LoadTitlePicture(DataModule1->spSkinData1.Name());
    RegisterWindowKey(MeetingId);
    setWindowTitle(MeetingTitle);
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
    const TTalkHost& host = TalkHost();
    for (const QString& id : idlist::Split(added)) {
        if (Members.ContainsId(id))
            continue;
        std::shared_ptr<TFriendUser> record;
        if (host.FindColleague) {
            record = host.FindColleague(id);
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
    case WM_MEETING_MESSAGE:
        ShowMeetingMessage(message);
        return true;
    case WM_MEETING_MEMBERS: {
        const TMessageTexts texts = TakeMessageTexts(message);
        ChangeMembers(texts.WParamText, texts.LParamText);
        return true;
    }
    case WM_SEND_TIMEOUT:
        ShowSendTimeout(TakeMessageTexts(message).WParamText);
        return true;
    case WM_PICTURE_CHANGED:
        return true; // the group window shows no pictures
    default:
        return HandleFileMessage(message);
    }
}

void TForm_meetingtalk::ShowMeetingMessage(TWindowMessageEvent& message)
{
    const std::unique_ptr<TMeetingTalkRecieve> record = message.TakeRecord<TMeetingTalkRecieve>();
    if (!record)
        return;
    const QString senderId = QString::number(record->SenderId);
    const TTalkHost& host = TalkHost();
    QString senderName = record->SenderName;
    if (host.FindColleague) {
        const std::shared_ptr<TFriendUser> sender = host.FindColleague(senderId);
        if (!sender)
            return; // a sender the directory does not know is not shown
        senderName = sender->Name;
    }
    if (record->MsgType == 0 || record->MsgType == 100) {
        AppendReplyHeader(senderName, QStringLiteral("0") + senderId,
                          HeaderGap + HeaderTimeText(record->SendTime), Qt::red, Memo2);
        AppendMessageContent(record->Content);
        ScrollToEnd();
        OfflineNoticeArrived(senderId);
    } else if (record->MsgType == 151 || record->MsgType == 152) {
        ShowFileOffer(record->SenderId);
    }
    FlashIfInactive();
}

bool TForm_meetingtalk::IsCreator() const
{
    const QString own = OwnUserId();
    return !own.isEmpty() && own.toLongLong() == CreatorId;
}

void TForm_meetingtalk::Send()
{
    if (QvClient && QvClient->Status == 1) {
        TSkinMessage::Show(this, QStringLiteral("请先上线"));
        return;
    }
    if (memo_talk->toPlainText().isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入发送内容"));
        memo_talk->setFocus();
        return;
    }
    const QByteArray rtf = IndentedRtf(memo_talk);
    if (rtf.size() >= MaxMessageBytes) {
        TSkinMessage::Show(this, QStringLiteral("发送的内容太大，不允许超出300k"));
        return;
    }
    const QString plain = RichEditToPlainText(memo_talk);
    const QDateTime now = AppClock().now();
    const TTalkHost& host = TalkHost();
    if (host.AddRecentContact)
        host.AddRecentContact(MeetingId);

    auto action = std::make_unique<TQvSendMeetingMessageAction>(QvClient);
    action->SenderId = OwnUserId().toLongLong();
    action->SendTime = now;
    QString targets;
    for (const QString& id : Members.Ids())
        targets += id + QStringLiteral("\r\n");
    action->Targets = targets;
    action->MeetingName = MeetingTitle;
    action->MeetingId = MeetingId;
    action->MsgType = MeetingKind == 1 ? 100 : 0;
    action->SetContent(gbk::decode(rtf));
    action->ExtContent = plain;
    if (host.SendToColleagues) {
        const QPointer<TForm_meetingtalk> self(this);
        host.SendToColleagues(std::move(action), [self](TQvAction* failed) { DeliveryFailed(self, failed); });
    }
    ShowOwnMessage(rtf, now);
}

void TForm_meetingtalk::ShowOwnMessage(const QByteArray& rtf, const QDateTime& time)
{
    memo_talk->clear();
    const TTalkHost& host = TalkHost();
    const QString ownName = OwnDisplayName();
    if (host.StoreChatLine)
        host.StoreChatLine(OwnUserId(), ownName, rtf, MeetingId, AppClock().now());
    AppendColoredLine(ownName + HeaderGap + HeaderTimeText(time), Memo2, Qt::darkGreen);
    AppendMessageContent(rtf);
    ScrollToEnd();
    memo_talk->setFocus();
}

void TForm_meetingtalk::DeliveryFailed(const QPointer<TForm_meetingtalk>& window, TQvAction* action)
{
    auto* message = dynamic_cast<TQvSendMeetingMessageAction*>(action);
    if (!message)
        return;
    if (TForm_meetingtalk* open = window.data(); open != nullptr && open->isVisible()) {
        open->AppendMessageContent(gbk::encode(message->Content));
        AppendColoredLine(QStringLiteral("消息发送超时"), open->Memo2, Qt::black);
        open->ScrollToEnd();
        return;
    }
    const TTalkHost& host = TalkHost();
    if (host.OpenMeetingTalk)
        host.OpenMeetingTalk(message->MeetingId);
    if (DataModule1) {
        if (HWND open = DataModule1->OpenWindows.Find(message->MeetingId))
            SendTextMessage(open, WM_SEND_TIMEOUT, message->Content);
    }
}

void TForm_meetingtalk::ShowSendTimeout(const QString& rtf)
{
    Memo2->append(QString());
    AppendMessageContent(gbk::encode(rtf));
    AppendColoredLine(HeaderTimeText(AppClock().now()) + QStringLiteral("消息发送超时"), Memo2, Qt::black);
    ScrollToEnd();
}

void TForm_meetingtalk::PostChange(const TMeetingChange& change)
{
    auto action = std::make_unique<TQvCreateMeetingAction>(QvClient);
    action->Command = change.Command;
    action->MeetingType = MeetingKind;
    action->View = MeetingTitle;
    action->SetMeetingName(MeetingId);
    action->SetCreatorId(CreatorId);
    action->AddedMembers = change.Added;
    action->RemovedMembers = change.Removed;
    action->FinalMembers = change.Final;
    if (TalkHost().PostMeetingChange)
        TalkHost().PostMeetingChange(std::move(action));
}

void TForm_meetingtalk::LeaveMeetingClick()
{
    if (Fixed || IsCreator())
        return;
    if (!TSkinMessage::Ask(QStringLiteral("是否真的退出会议?")))
        return;
    if (TalkHost().LeaveMeeting)
        TalkHost().LeaveMeeting(MeetingId);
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
    const TMeetingChange change =
        meetingmembers::DragInLists(Members.Ids(), ids, QString::number(CreatorId), OwnUserId());
    if (change.Added.isEmpty())
        return;
    const TTalkHost& host = TalkHost();
    for (const QString& id : idlist::Split(change.Added))
        Members.AddMember(id, host.FindColleague ? host.FindColleague(id) : nullptr);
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
