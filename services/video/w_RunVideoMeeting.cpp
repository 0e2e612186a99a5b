/*
 * A small always-on-top prompt that lets the host start a meeting or an invited member join it.
 * The caller fills Role, ConfId and HostName, then calls ShowMeeting, which words the label and
 * buttons by Role and places the window. The host's start button posts a start message and the
 * invited user's button opens the join page in the browser. Both close the prompt, which frees it.
 */
#include "services/video/w_RunVideoMeeting.h"

#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ui/WindowPlacement.h"
#include "services/video/MeetingRows.h"
#include "services/video/VideoServices.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TForm_RunVideoMeeting::TForm_RunVideoMeeting(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    // Closing frees the prompt, so callers can create it with new and keep no pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("启动视频会议"));
    resize(300, 140);
    auto* layout = new QVBoxLayout(this);
    s_Content = new QLabel(this);
    s_Content->setObjectName(QStringLiteral("s_Content"));
    s_Content->setWordWrap(true);
    // Plain text keeps a subject containing markup from being rendered.
    s_Content->setTextFormat(Qt::PlainText);
    layout->addWidget(s_Content, 1);
    auto* buttons = new QHBoxLayout;
    Button2 = new QPushButton(QStringLiteral("立即主持"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    layout->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TForm_RunVideoMeeting::ShowMeeting(const QString& subject)
{
    const QString name = subject.trimmed();
    if (Role == u"0") {
        s_Content->setText(QStringLiteral("视频会议 ") + name + QStringLiteral("由您主持"));
        setWindowTitle(QStringLiteral("启动视频会议"));
        Button2->setText(QStringLiteral("立即主持"));
    } else {
        s_Content->setText(QStringLiteral("视频会议 ") + name + QStringLiteral("由") + HostName +
                           QStringLiteral("主持"));
        setWindowTitle(QStringLiteral("进入视频会议"));
        Button2->setText(QStringLiteral("立即进入"));
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // The window is placed from the full screen geometry, 12 px from the right and 42 px from
        // the bottom: on 1920×1080 a 300×140 window moves to (1608, 898).
        move(area.width() - width() - 12, area.height() - height() - 42);
    }
    placement::BringForward(this);
}

void TForm_RunVideoMeeting::Button1Click()
{
    const QString question =
        Role == u"0" ? QStringLiteral("确定不主持视频会议?") : QStringLiteral("确定不参加视频会议?");
    // Only a Yes closes the prompt; any other answer leaves it open.
    if (TSkinMessage::Show(this, question, TMessageKind::Question) == mrYes)
        close();
}

void TForm_RunVideoMeeting::Button2Click()
{
    if (!CurrentAccount().Client)
        return;
    if (Role != u"0") {
        video::OpenInBrowser(video::JoinAddress(CurrentAccount().Client->OaUrl, ConfId,
                                                CurrentAccount().Client->CompanyCode,
                                                CurrentAccount().Client->DisplayName),
                             this);
        // The prompt closes whether or not the browser opened the address; OpenInBrowser has
        // already told the user why when it could not.
        close();
        return;
    }
    if (!CurrentAccount().Client->VideoMeetingOk) {
        TSkinMessage::Show(this, QStringLiteral("余额不足"));
        return;
    }
    auto start = std::make_unique<TQvSendMessageAction>(CurrentAccount().Client);
    start->MsgType = 244;
    start->SenderId = CurrentAccount().Client->UserId.toLongLong();
    start->SendTime = AppClock().now();
    // The label text before 由 is "视频会议 " plus the trimmed subject, so subject "周会" with ConfId
    // "C1" sends "C1,视频会议 周会".
    start->ExtContent = ConfId + u',' + s_Content->text().section(QStringLiteral("由"), 0, 0);
    start->FailText = QStringLiteral("视频会议启动失败");
    video::PostReported(std::move(start));
    close();
}
