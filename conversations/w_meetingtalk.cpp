#include "conversations/w_meetingtalk.h"

#include "conversations/NotAvailable.h"
#include "conversations/TalkHost.h"
#include "conversations/TalkMessages.h"
#include "conversations/URicheditFun.h"
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "filetransfer/UModDispatch.h"

#include <QHBoxLayout>
#include <QTextBrowser>
#include <QToolButton>

namespace {

const QString HeaderGap = QStringLiteral("     ");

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

    SpeedButton6 = MakeButton(QStringLiteral("退出会议"), spSkinPanel4);
    SpeedButton2 = MakeButton(QStringLiteral("成员管理"), spSkinPanel4);
    SpeedButton2->setToolTip(QStringLiteral("邀请"));
    SpeedButton5 = MakeButton(QStringLiteral("发送短信"), spSkinPanel4);
    SpeedButton1 = MakeButton(QStringLiteral("视频会议"), spSkinPanel4);
    for (QToolButton* button : {SpeedButton6, SpeedButton2, SpeedButton4, SpeedButton5, SpeedButton1})
        m_titleButtons->addWidget(button);
    connect(SpeedButton6, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("退出会议")); });
    connect(SpeedButton2, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("成员管理")); });
    connect(SpeedButton5, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("发送短信")); });
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { ShowNotAvailable(this, QStringLiteral("视频会议")); });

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
    for (const QString& id : SplitIdList(added)) {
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
    for (const QString& id : SplitIdList(removed))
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
    case WM_PICTURE_CHANGED:
        return true; // the group window shows no pictures
    default:
        return false;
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
    } else if (record->MsgType == 151 || record->MsgType == 152) {
        ShowFileOffer(record->SenderId);
    }
    FlashIfInactive();
}
