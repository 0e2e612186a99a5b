/*
 * A conversation window for one colleague or for the members of a department. The constructor
 * builds the title buttons, tool buttons and contact card. FormShow applies branding and stored
 * geometry, registers the window under RegistryKeyFor and refreshes the members. With one member
 * it then fills the title, the absence line, the card and the pictures; for a department it shows
 * the member list. Files go by transfer to present members under TransferGroupKey, and absent
 * members get a notice. PictureChanged and ShowColleaguePicture set Image_friend, and
 * GreyPictureIfAbsent then shows it.
 */
#include "conversations/w_othertalk.h"

#include "conversations/ChatLineView.h"
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/ColleaguePicture.h"
#include "conversations/ConversationServices.h"
#include "conversations/MessageDocument.h"
#include "conversations/ScreenCapture.h"
#include "conversations/TalkSender.h"
#include "conversations/TransferPanel.h"
#include "conversations/URicheditFun.h"
#include "core/ContactRecords.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/u_Resource.h"
#include "filetransfer/UModDispatch.h"
#include "platform/MessageBox.h"
#include "platform/TalkMessages.h"
#include "platform/ui/PersonPicture.h"
#include "platform/ui/WindowPlacement.h"
#include "session/ChatRequests.h"
#include "session/Conversations.h"
#include "session/MessageTypes.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int MaxDroppedFiles = 50;

// The button is parented, so it is deleted with its parent; callers still place it in a layout.
QToolButton* MakeButton(const QString& caption, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(caption);
    return button;
}

// True only for 1 to 20 characters that are all digits: "10086" passes, while "", "12a" and a
// 21-digit id fail. It gates ids before they become file names under face/.
bool IsIdText(const QString& id)
{
    if (id.isEmpty() || id.size() > 20)
        return false;
    for (QChar c : id)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

TForm_othertalk::TForm_othertalk(QWidget* owner) : TTalkWindow(owner)
{
    setWindowTitle(QStringLiteral("发送消息"));
    m_hasCard = true;

    // SpeedButton4 is not made here; it is placed second in the title row, between these buttons.
    SpeedButton2 = MakeButton(QStringLiteral("多人会话"), spSkinPanel4);
    SpeedButton5 = MakeButton(QStringLiteral("发送短信"), spSkinPanel4);
    SpeedButton1 = MakeButton(QStringLiteral("视频会议"), spSkinPanel4);
    m_titleButtons->addWidget(SpeedButton2);
    m_titleButtons->addWidget(SpeedButton4);
    m_titleButtons->addWidget(SpeedButton5);
    m_titleButtons->addWidget(SpeedButton1);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        if (!Members.isEmpty())
            OpenMultiPersonChat(this, Members);
    });
    setAcceptDrops(true);
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SendSmsToMembers(); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { OpenVideoMeeting(this, Members); });

    auto* font = MakeButton(QStringLiteral("字体"), spSkinPanel3);
    spSkinSpeedButton6 = MakeButton(QStringLiteral("抖动"), spSkinPanel3);
    auto* picture = MakeButton(QStringLiteral("插入图片"), spSkinPanel3);
    auto* capture = MakeButton(QStringLiteral("截取屏幕"), spSkinPanel3);
    // FaceButton and HistoryButton are not made here. The stretch after the buttons keeps the
    // whole row on the left.
    for (QToolButton* button : {font, FaceButton, spSkinSpeedButton6, picture, capture, HistoryButton})
        m_tools->addWidget(button);
    m_tools->addStretch(1);
    // The picture and capture buttons are kept as members so FormShow can hide them for a
    // colleague on mobile and set the capture tooltip.
    SpeedButton9 = picture;
    SpeedButton13 = capture;
    connect(font, &QToolButton::clicked, this, [this] { ChooseInputFont(); });
    connect(spSkinSpeedButton6, &QToolButton::clicked, this, [this] { spSkinSpeedButton6Click(); });
    connect(picture, &QToolButton::clicked, this, [this] { InsertPictureFile(); });
    connect(capture, &QToolButton::clicked, this, [this] { CaptureScreen(); });

    auto* card = new QVBoxLayout(PanelInfo);
    card->setContentsMargins(4, 4, 4, 4);
    Image_friendUseShow = new QLabel(PanelInfo);
    Image_friendUseShow->setFixedSize(96, 96);
    Image_friendUseShow->setScaledContents(true);
    Label_mobile = new QLabel(QStringLiteral("手机:"), PanelInfo);
    Label_phone = new QLabel(QStringLiteral("电话:"), PanelInfo);
    Label_email = new QLabel(QStringLiteral("邮箱:"), PanelInfo);
    Label_fax = new QLabel(QStringLiteral("传真:"), PanelInfo);
    Image_selfUseShow = new QLabel(PanelInfo);
    Image_selfUseShow->setFixedSize(96, 96);
    Image_selfUseShow->setScaledContents(true);
    Image_SelfRoot = DefaultPersonPicture();
    Image_friend = Image_SelfRoot;
    Image_selfUseShow->setPixmap(Image_SelfRoot);
    Image_friendUseShow->setPixmap(Image_SelfRoot);
    // Only mobile, phone and email are links. A click passes the href key that FillCard sets
    // ("mobile", "phone" or "email") to CardLinkClick. The fax line stays plain.
    for (QLabel* label : {Label_mobile, Label_phone, Label_email}) {
        label->setTextFormat(Qt::RichText);
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
        connect(label, &QLabel::linkActivated, this, [this](const QString& key) { CardLinkClick(key); });
    }
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { MemberMenu(at); });
    // A double-click opens a one-to-one conversation with the item's id, except for the user's own
    // entry.
    connect(ListView1, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem* item) {
        const QString id = item->data(Qt::UserRole).toString();
        if (id != OwnUserId())
            emit ChatRequests().openFriendTalk(id);
    });
    // The card runs from top to bottom: the colleague's picture, the four contact lines, a
    // stretch, then the user's own picture.
    card->addWidget(Image_friendUseShow, 0, Qt::AlignHCenter);
    for (QLabel* label : {Label_mobile, Label_phone, Label_email, Label_fax})
        card->addWidget(label);
    card->addStretch(1);
    card->addWidget(Image_selfUseShow, 0, Qt::AlignHCenter);
}

// Returns an empty key with no members. Otherwise a non-department window uses the first member's
// id, and a department window uses DepartmentKey, the character U+00FF, then the user's id, for
// example "D1" + U+00FF + "42".
QString TForm_othertalk::RegistryKeyFor() const
{
    if (Members.isEmpty())
        return {};
    if (!IsDepartment())
        return Members.first().Id;
    return DepartmentKey + QChar(0xFF) + OwnUserId();
}

void TForm_othertalk::FormShow()
{
    // A branded build's picture stands for every picture of the card.
    if (QFileInfo(Branding().mPic_OtherTalk).isFile())
        if (const QPixmap branded(Branding().mPic_OtherTalk); !branded.isNull()) {
            Image_SelfRoot = Image_friend = branded;
            Image_selfUseShow->setPixmap(branded);
            Image_friendUseShow->setPixmap(branded);
        }
    // Stored under "OtherTalk"; closeEvent saves under the same name.
    ApplyStoredGeometry(QStringLiteral("OtherTalk"));
    RegisterWindowKey(RegistryKeyFor());
    SpeedButton13->setToolTip(CaptureKey.Hint());
    if (CurrentAccount().Data)
        LoadTitlePicture(CurrentAccount().Data->spSkinData1.Name());
    // Members are refreshed before the branch below, because their count chooses between the
    // one-to-one and department layouts.
    RefreshMembers();
    if (Members.size() == 1) {
        setWindowTitle(QStringLiteral("与") + MemberName(Members.first()) + QStringLiteral("的谈话中"));
        HistoryButton->setVisible(true);
        const bool mobile = MemberStatus(Members.first()) == presence::Mobile;
        // A colleague on mobile gets no picture insert or screen capture.
        SpeedButton9->setVisible(!mobile);
        SpeedButton13->setVisible(!mobile);
        ShowAbsenceLine();
        FillCard();
        // An empty id means the user's own picture, which loads the stored self picture into the
        // lower image.
        PictureChanged(QString(), false);
        ShowColleaguePicture();
        ShowRestingPanel(); // offers shown before the first show stay in front
    } else if (IsDepartment()) {
        HistoryButton->setVisible(false);
        ShowRightPanel(rightpanel::MemberList);
    }
}

// Writes nothing when the user is offline or the colleague is present. The line opens with
// "对方不在线，" for offline or hidden, and "对方离开，" for away.
void TForm_othertalk::ShowAbsenceLine()
{
    if (OwnStatus() == presence::Offline)
        return;
    const int status = MemberStatus(Members.first());
    QString line;
    if (status == presence::Offline || status == presence::Hidden)
        line = QStringLiteral("对方不在线，");
    else if (status == presence::Away)
        line = QStringLiteral("对方离开，");
    else
        return;
    // "给对方发短信或打电话" with its two commands as links.
    QTextCursor cursor(Memo2->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat plain;
    plain.setForeground(Qt::black);
    cursor.insertText(line + QStringLiteral("给对方"), plain);
    QTextCharFormat link = plain;
    MarkOwnLink(link);
    // Each link's href is its own visible command text.
    link.setAnchorHref(QStringLiteral("发短信"));
    link.setFontUnderline(true);
    link.setForeground(Qt::blue);
    cursor.insertText(QStringLiteral("发短信"), link);
    cursor.insertText(QStringLiteral("或"), plain);
    link.setAnchorHref(QStringLiteral("打电话"));
    cursor.insertText(QStringLiteral("打电话"), link);
    // The new block ends the line, so later output starts on a fresh paragraph.
    cursor.insertBlock();
}

void TForm_othertalk::FillCard()
{
    const TMemberContact contact = MemberContact(Members.first());
    auto link = [](const QString& key, const QString& text) {
        // Values are HTML-escaped, so a "<" in a phone or email field shows literally instead of
        // breaking the link.
        return QStringLiteral("<a href=\"%1\">%2</a>").arg(key, text.toHtmlEscaped());
    };
    Label_mobile->setText(link(QStringLiteral("mobile"), QStringLiteral("手机：") + contact.Mobile));
    Label_phone->setText(link(QStringLiteral("phone"), QStringLiteral("电话：") + contact.Phone));
    Label_email->setText(link(QStringLiteral("email"), QStringLiteral("邮箱：") + contact.Email));
    Label_fax->setText(QStringLiteral("传真：") + contact.Fax);
}

void TForm_othertalk::closeEvent(QCloseEvent* event)
{
    TTalkWindow::closeEvent(event);
    // Geometry is saved only when TTalkWindow accepted the close; a refused close leaves the
    // stored placement unchanged.
    if (event->isAccepted())
        StoreGeometry(QStringLiteral("OtherTalk"));
}

QString TForm_othertalk::TransferGroupKey() const
{
    // Gives the same department key as RegistryKeyFor, or an empty key for a one-to-one window.
    return IsDepartment() ? DepartmentKey + QChar(0xFF) + OwnUserId() : QString();
}

bool TForm_othertalk::HasRunningTransfers() const
{
    // Every transfer shown in the window counts: the one-to-one's, the department's own
    // offers and the offers each member made to the department (keyed by that member).
    return HasTransTasksIn(Panel_SendFile);
}

void TForm_othertalk::StopTransfers()
{
    // Cancels every task shown in the panel, matching what HasRunningTransfers counts.
    CancelTransTasksIn(Panel_SendFile);
}

void TForm_othertalk::ShowFileOffer(const QString& offerKey, qint64 senderId)
{
    // The sender id is passed as decimal text.
    ShowTransferOffer(offerKey, QString::number(senderId));
}

bool TForm_othertalk::OfflineFilesOn()
{
    return offline::OfflineFilesOn();
}

void TForm_othertalk::StartOfflineSend(const QStringList& paths)
{
    // Offline sends are filed under the user's own id, while receiving below uses the colleague's
    // id; without members nothing is received.
    BeginOfflineSend(this, paths, OwnUserId());
}

void TForm_othertalk::StartOfflineReceive(const QString& linkText)
{
    if (!Members.isEmpty())
        BeginOfflineReceive(this, linkText, Members.first().Id);
}

int TForm_othertalk::CheckRecipientsOnline(bool* declined)
{
    return CheckFileRecipients(this, Members, OwnUserId(), declined);
}

// Works like the meeting's file send, but keyed by TransferGroupKey: the department key, or empty
// for one-to-one. The area is registered when the panel is empty or has no task for this member
// under that key.
void TForm_othertalk::SendFileTo(const QString& path)
{
    const QString own = OwnUserId();
    const QString groupKey = TransferGroupKey();
    for (const TTalkMember& member : Members) {
        if (member.Id == own)
            continue;
        const int status = MemberStatus(member);
        if (status == presence::Offline || status == presence::Mobile) {
            SendFileNotice(member.Id, path);
            ShowOfflineNoticeSent(this, member.Record ? member.Record->Name : member.Id, path);
            continue;
        }
        if (Panel_SendFile->ItemCount() == 0 || !HasTransTask(groupKey, member.Id))
            RegisterTransArea(groupKey, member.Id, Panel_SendFile);
        const TTransResult sent = SendTransFile(groupKey, member.Id, path);
        if (!sent.ok)
            AppendColoredLine(sent.error, Memo2, Qt::black);
    }
}

// A plain chat message carrying the notice text to one member. It does nothing without a client
// and is dropped unsent without a session.
void TForm_othertalk::SendFileNotice(const QString& memberId, const QString& path)
{
    if (!CurrentAccount().Client)
        return;
    const QString text = OfflineNoticeText(path);
    auto action = std::make_unique<TQvSendMessageAction>(CurrentAccount().Client);
    action->MsgType = msgtype::Chat;
    action->SenderId = OwnUserId().toLongLong();
    action->SendTime = QDateTime::currentDateTime();
    action->Targets = memberId;
    action->SetContent(OfflineNoticeRtf(text));
    action->ExtContent = text;
    if (TSession* session = CurrentSession())
        session->Post(std::move(action));
}

void TForm_othertalk::SpeedButton4Click()
{
    // With no members the base click is skipped.
    if (!Members.isEmpty())
        TTalkWindow::SpeedButton4Click();
}

void TForm_othertalk::dragEnterEvent(QDragEnterEvent* event)
{
    // Where colleagues may land is decided as the drag moves.
    if (event->mimeData()->hasUrls() || AcceptsColleagues(event->mimeData()))
        event->acceptProposedAction();
}

void TForm_othertalk::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (event->mimeData()->hasUrls() || AcceptsColleagues(event->mimeData(), &at))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TForm_othertalk::dropEvent(QDropEvent* event)
{
    // A colleague drop is checked again at the drop point and only then adds the dragged
    // colleagues. File drops are accepted first, then stop when no local path remains or there are
    // no members.
    if (!event->mimeData()->hasUrls()) {
        const QPoint at = event->position().toPoint();
        if (!AcceptsColleagues(event->mimeData(), &at)) {
            event->ignore();
            return;
        }
        event->acceptProposedAction();
        DropColleagues(ColleagueDirectory()->DraggedColleagues(event->mimeData()));
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile().trimmed();
    event->acceptProposedAction();
    if (paths.isEmpty() || Members.isEmpty())
        return;
    if (paths.size() > MaxDroppedFiles) {
        TSkinMessage::Show(this, QStringLiteral("文件太多，请压缩后发送"));
        return;
    }
    SendFiles(paths);
}

// Returns true for the four handled messages; false lets the caller try its other handlers.
bool TForm_othertalk::HandleTalkMessage(TWindowMessageEvent& message)
{
    switch (message.message()) {
    case WM_SHAKE:
        ShowShake();
        return true;
    case WM_SEND_OFFLINE: {
        const TMessageTexts texts = TakeMessageTexts(message);
        SendFileNotice(texts.WParamText, texts.LParamText);
        // With offline files on, the lParam text splits on line breaks into paths, skipping blank
        // lines: "a\r\n\r\nb" gives two paths.
        if (OfflineFilesOn())
            StartOfflineSend(
                texts.LParamText.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts));
        return true;
    }
    case WM_SEND_TIMEOUT: {
        const TMessageTexts texts = TakeMessageTexts(message);
        ShowSendTimeout(texts.WParamText, texts.LParamText);
        return true;
    }
    case WM_PICTURE_CHANGED:
        // The wParam text is the picture's owner id; lParam 1 means the picture was removed.
        PictureChanged(TakeMessageTexts(message).WParamText, message.lParam() == 1);
        return true;
    default:
        return false;
    }
}

QString TForm_othertalk::ChatKey() const
{
    return TConversations::ColleagueKey(WindowKey());
}

void TForm_othertalk::ShowLine(const TChatLine& line)
{
    // File offers go to the transfer panel and chat lines to the conversation. Any other type only
    // flashes the window.
    if (msgtype::IsFileOffer(line.MsgType)) {
        ShowFileOffer(line.Text, line.SenderId);
    } else if (line.MsgType == msgtype::Chat) {
        // An offline file's notice: its name becomes the download link, and a direct offer
        // of the same file from the member is dropped.
        const bool offered = !AppendChatLine(Memo2, ChatKey(), line).isEmpty();
        ScrollToEnd();
        if (offered)
            ShowRestingPanel();
    }
    FlashIfInactive();
}

void TForm_othertalk::ShowUnread(bool black)
{
    if (Members.isEmpty())
        return;
    // Unread lines come from the first member's colleague key. Chat text is appended under a black
    // or red heading, and file offers go to the panel; other types are skipped.
    const QString key = TConversations::ColleagueKey(Members.first().Id);
    const TLineBatch batch(Memo2);
    TLineHeading heading;
    heading.Colour = black ? QColor(Qt::black) : QColor(Qt::red);
    for (const TChatLine& line : Conversations().TakeUnread(key)) {
        if (msgtype::IsChatText(line.MsgType))
            AppendChatLine(Memo2, key, line, heading);
        else if (line.MsgType == msgtype::FileOffer)
            ShowFileOffer(line.Text, line.SenderId);
    }
}

void TForm_othertalk::ShowShake()
{
    if (Members.isEmpty())
        return;
    // Brings the window forward, writes who shook it, scrolls to the end and then shakes.
    placement::BringForward(this);
    AppendColoredLine(MemberName(Members.first()) + QStringLiteral("给您发送了一个窗口抖动。"), Memo2,
                      Qt::black);
    ScrollToEnd();
    ShakeWindow();
}

void TForm_othertalk::PictureChanged(const QString& id, bool removed)
{
    // An empty id or "0" means the user's own picture. A colleague's counts only in a one-to-one
    // window, with a matching, all-digit id. Without a user folder nothing happens.
    const bool own = id.isEmpty() || id == QStringLiteral("0");
    const bool colleague = !own && Members.size() == 1 && id == Members.first().Id && IsIdText(id);
    if ((!own && !colleague) || CurrentAccount().UserDir.isEmpty())
        return;
    const QString path =
        CurrentAccount().UserDir + QStringLiteral("face/") + (own ? QStringLiteral("self") : id);
    // On removal the stored file is deleted and the default (or branded) picture is shown: id "0"
    // removed deletes face/self and resets the lower image.
    if (removed)
        QFile::remove(path);
    const QPixmap stored = removed ? QPixmap() : LoadStoredPicture(path);
    const QPixmap shown = stored.isNull() ? Image_SelfRoot : stored;
    if (own) {
        Image_selfUseShow->setPixmap(shown);
        return;
    }
    // The colleague's picture goes through GreyPictureIfAbsent, so an offline or hidden colleague
    // shows it in grey.
    Image_friend = shown;
    GreyPictureIfAbsent();
}

void TForm_othertalk::ShowColleaguePicture()
{
    // Starts from the default picture and expects Members to be non-empty; FormShow calls it only
    // with one member. CheckColleaguePicture decides whether to load the stored file and whether
    // to ask the server for a new one.
    Image_friend = Image_SelfRoot;
    const TTalkMember& member = Members.first();
    if (member.Record && IsIdText(member.Id) && !CurrentAccount().UserDir.isEmpty()) {
        const QString path = CurrentAccount().UserDir + QStringLiteral("face/") + member.Id;
        const TPictureCheck check = CheckColleaguePicture(member.Record->PictureIndex, path);
        if (check.Load) {
            const QPixmap stored = LoadStoredPicture(path);
            if (!stored.isNull())
                Image_friend = stored;
        }
        if (check.Request)
            if (TSession* session = CurrentSession())
                session->RequestHeadImage(member.Id);
    }
    GreyPictureIfAbsent();
}

void TForm_othertalk::GreyPictureIfAbsent()
{
    // Only one-to-one windows are greyed. Image_friend itself stays in colour, so a later call
    // once the colleague is present shows it normally again.
    if (Members.size() != 1)
        return;
    const int status = MemberStatus(Members.first());
    const bool absent = status == presence::Offline || status == presence::Hidden;
    Image_friendUseShow->setPixmap(absent ? QPixmap::fromImage(GreyPicture(Image_friend.toImage()))
                                          : Image_friend);
}
