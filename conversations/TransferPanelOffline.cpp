/*
 * Runs one offline upload or download per chat window on a worker thread and shows it in a panel
 * above the chat display, with a bar, a status line and the links "重传", "重收" and "取消". Callers
 * fill the panel (Prepare*, settings, key, FileList, TargetFile) and start it; start() copies that
 * state into a job whose events are posted back to the main thread, and ended() closes the run and
 * emits finished. OfflinePanelOf's connection turns a finished run into lines in the display. The
 * panel also filters the window's Close events and refuses them while it is shown. The free
 * functions check recipients' presence, build and recognise the "向您发送了离线文件 … 下载" notice, cancel
 * the matching live offer and store transfer notes.
 */
#include "conversations/TransferPanelOffline.h"

#include "conversations/ChatLineView.h"
#include "conversations/ConversationServices.h"
#include "conversations/MessageDocument.h"
#include "conversations/RtfWriter.h"
#include "conversations/TalkWindow.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "core/WriteLog.h"
#include "filetransfer/UModDispatch.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "session/Conversations.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

// The panel's fixed height, and the height showEvent claims for it from the splitter.
constexpr int PanelHeight = 60;
constexpr int BarHeight = 12;
// NoticeWord and DownloadWord bracket the file name in OfflineNoticeText, and OfflineNoticeLink,
// BeginOfflineReceive and TakeOfflineNotice cut the name out by them, so all of these must use the
// same words.
const QString NoticeWord = QStringLiteral("向您发送了离线文件");
const QString DownloadWord = QStringLiteral("下载");

// One hook shared by all windows; while it is empty, BeginOfflineReceive falls back to
// QFileDialog. SetOfflineSaveDialog replaces it.
TOfflineSaveDialog& saveDialog()
{
    static TOfflineSaveDialog dialog;
    return dialog;
}

// Progress in KiB so that sizes past 2 GiB fit the bar's int range.
int kib(qint64 bytes)
{
    // For example, 5 GiB is 5242880 KiB, well inside int; the clamp only matters beyond about 2
    // TiB.
    return int(std::min<qint64>(bytes / 1024, std::numeric_limits<int>::max()));
}

} // namespace

// The links are plain labels that start hidden; eventFilter turns a click on one into LinkClicked
// with the label's "linkId" property. The bar starts at 0 of 0..1, so it shows empty.
TOfflineSendFilePanel::TOfflineSendFilePanel(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("OfflinePanel"));
    resize(180, 70);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setFont(QFont(QStringLiteral("宋体"), 9));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 5, 5, 2);
    layout->setSpacing(2);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setFixedHeight(BarHeight);
    ProgressBar->setTextVisible(false);
    ProgressBar->setRange(0, 1);
    ProgressBar->setValue(0);
    layout->addWidget(ProgressBar);
    StatusLabel = new QLabel(QStringLiteral("正在准备发送离线文件"), this);
    layout->addWidget(StatusLabel);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 0, 0, 0);
    row->setSpacing(10);
    const std::pair<int, const char16_t*> links[] = {
        {offlinelink::Resend, u"重传"}, {offlinelink::Rereceive, u"重收"}, {offlinelink::Cancel, u"取消"}};
    for (const auto& [id, caption] : links) {
        TItemButton link;
        link.Caption = QString::fromUtf16(caption);
        link.ButtonTag = id;
        link.LinkLabel = new QLabel(link.Caption, this);
        link.LinkLabel->setProperty("linkId", id);
        link.LinkLabel->setCursor(Qt::PointingHandCursor);
        link.LinkLabel->installEventFilter(this);
        link.LinkLabel->hide();
        row->addWidget(link.LinkLabel);
        Links.push_back(link);
    }
    row->addStretch(1);
    layout->addLayout(row);
}

// Raises the cancel flag, then blocks until the worker's job returns, so the thread never runs
// past the panel's lifetime.
TOfflineSendFilePanel::~TOfflineSendFilePanel()
{
    Abort();
    join();
}

void TOfflineSendFilePanel::join()
{
    if (m_worker.joinable())
        m_worker.join();
}

// Splits on "\n" and drops a trailing "\r", so "a\r\nb" gives "a" and "b"; empty text gives a
// single empty line.
void TOfflineSendFilePanel::SetFileList(const QString& text)
{
    FileList = text.split(QStringLiteral("\n"));
    for (QString& line : FileList)
        if (line.endsWith(u'\r'))
            line.chop(1);
}

// False when no link carries that tag.
bool TOfflineSendFilePanel::LinkVisible(int id) const
{
    for (const TItemButton& link : Links)
        if (link.ButtonTag == id)
            return !link.LinkLabel->isHidden();
    return false;
}

QString TOfflineSendFilePanel::StatusText() const
{
    return StatusLabel->text();
}

void TOfflineSendFilePanel::showLink(int id, bool visible)
{
    for (TItemButton& link : Links)
        if (link.ButtonTag == id)
            link.LinkLabel->setVisible(visible);
}

void TOfflineSendFilePanel::setStatus(const QString& text)
{
    StatusLabel->setText(text);
}

// Clears the flag and marks the direction, then shows only "取消". start() sets both again with a
// fresh flag.
void TOfflineSendFilePanel::PrepareSend()
{
    m_cancel->store(false);
    m_sending = true;
    show();
    showLink(offlinelink::Resend, false);
    showLink(offlinelink::Rereceive, false);
    showLink(offlinelink::Cancel, true);
}

void TOfflineSendFilePanel::PrepareReceive()
{
    m_cancel->store(false);
    m_sending = false;
    show();
    showLink(offlinelink::Resend, false);
    showLink(offlinelink::Rereceive, false);
    showLink(offlinelink::Cancel, true);
}

void TOfflineSendFilePanel::Abort()
{
    m_cancel->store(true);
}

// A second call during a run does nothing. Joining the previous, finished thread first is
// required: assigning to a joinable std::thread terminates the program. m_startedList and
// m_startedTarget keep what this run began with, because LineDone shrinks FileList while the run
// goes on.
void TOfflineSendFilePanel::start(bool sending)
{
    if (Running())
        return;
    join();
    m_sending = sending;
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_finished = false;
    offline::TJob job = m_job;
    job.Lines = FileList;
    job.NamePrefix = NamePrefix;
    job.TargetFile = TargetFile;
    m_startedList = FileList;
    m_startedTarget = TargetFile;
    // The worker's events run on the main thread, and not at all once the panel is gone
    // (the panel is their context object).
    QPointer<TOfflineSendFilePanel> self(this);
    offline::TEvents events;
    events.Status = [self](const QString& text) {
        QMetaObject::invokeMethod(self.data(), [p = self.data(), text] { p->setStatus(text); });
    };
    events.Progress = [self](qint64 done, qint64 total) {
        QMetaObject::invokeMethod(self.data(),
                                  [p = self.data(), done, total] { p->setProgress(done, total); });
    };
    events.LineDone = [self](const QString& line) {
        // Each finished line leaves FileList, so after a failure FileList holds only the lines not
        // yet done, and that is what the next start() hands to its job.
        QMetaObject::invokeMethod(self.data(), [p = self.data(), line] { p->FileList.removeOne(line); });
    };
    // The thread holds its own reference to the flag, so it stays valid after a later start()
    // replaces m_cancel.
    std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    m_worker = std::thread([self, job = std::move(job), events, cancel, sending]() mutable {
        job.Cancelled = cancel.get();
        const offline::TResult result =
            sending ? offline::RunSend(job, events) : offline::RunReceive(job, events);
        // Posting this is the worker's last step. ended() joins the thread, which then has at most
        // this return left to run.
        QMetaObject::invokeMethod(self.data(), [p = self.data(), result] { p->ended(result); });
    });
}

void TOfflineSendFilePanel::showEvent(QShowEvent* event)
{
    // In the left pane's splitter a panel shown after it was hidden gets no height unless
    // the splitter is told: take it from the display below.
    if (auto* pane = qobject_cast<QSplitter*>(parentWidget())) {
        // Example: sizes 10 and 400 with the panel first become 60 and 350.
        QList<int> sizes = pane->sizes();
        const int at = pane->indexOf(this);
        if (at >= 0 && at + 1 < sizes.size() && sizes[at] < PanelHeight) {
            sizes[at + 1] = std::max(0, sizes[at + 1] - (PanelHeight - sizes[at]));
            sizes[at] = PanelHeight;
            pane->setSizes(sizes);
        }
    }
    QWidget::showEvent(event);
}

void TOfflineSendFilePanel::setProgress(qint64 done, qint64 total)
{
    // The range is at least 1, so a total of 0 never makes the range 0..0. Example: total 3000
    // bytes and done 1500 give range 0..2 and value 1.
    ProgressBar->setRange(0, std::max(1, kib(total)));
    ProgressBar->setValue(kib(done));
}

// Done hides the panel. Cancelled leaves it as the Cancel link left it. Any other outcome shows
// the result's status and offers "重传" or "重收", depending on the run's direction. finished is
// emitted in every case.
void TOfflineSendFilePanel::ended(const offline::TResult& result)
{
    m_finished = true;
    join();
    ProgressBar->setValue(0);
    switch (result.Outcome) {
    case offline::TOutcome::Done:
        hide();
        break;
    case offline::TOutcome::Cancelled:
        break;
    default:
        setStatus(result.Status);
        showLink(m_sending ? offlinelink::Resend : offlinelink::Rereceive, true);
        break;
    }
    emit finished(result.Outcome);
}

void TOfflineSendFilePanel::LinkClicked(int id)
{
    switch (id) {
    // Hiding first also lifts eventFilter's refusal to close the window. Clearing FileList leaves
    // nothing for a later start to send.
    case offlinelink::Cancel:
        hide();
        Abort();
        FileList.clear();
        break;
    case offlinelink::Resend:
        showLink(offlinelink::Resend, false);
        StartSend();
        break;
    case offlinelink::Rereceive:
        showLink(offlinelink::Rereceive, false);
        StartReceive();
        break;
    default:
        break;
    }
}

// Filters two kinds of objects: the panel's own link labels, and the talk window that
// OfflinePanelOf installs it on.
bool TOfflineSendFilePanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label && label->parent() == this) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The press is consumed and only colours the label. The link fires on a left-button
            // release inside the label, so dragging off it before releasing cancels the click.
            label->setStyleSheet(QStringLiteral("color: blue"));
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            label->setStyleSheet(QString());
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                label->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint()))
                LinkClicked(label->property("linkId").toInt());
            return true;
        }
        return false;
    }
    // The chat window: closing is refused while the panel is shown.
    if (event->type() == QEvent::Close && isVisibleTo(window())) {
        TSkinMessage::Show(window(), QStringLiteral("您还有离线文件正在传输，请先取消"));
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SetOfflineSaveDialog(TOfflineSaveDialog dialog)
{
    saveDialog() = std::move(dialog);
}

// The panel is found by its object name, so each window has at most one. With create false, none
// is ever built.
TOfflineSendFilePanel* OfflinePanelOf(TTalkWindow* window, bool create)
{
    if (!window)
        return nullptr;
    auto* panel = window->findChild<TOfflineSendFilePanel*>(QStringLiteral("OfflinePanel"));
    if (panel || !create)
        return panel;
    // The panel goes first in Memo2's splitter, above the display; without a splitter it is a
    // plain child of the window.
    auto* pane = qobject_cast<QSplitter*>(window->Memo2->parentWidget());
    panel = new TOfflineSendFilePanel(pane ? static_cast<QWidget*>(pane) : window);
    panel->setFixedHeight(PanelHeight);
    if (pane)
        pane->insertWidget(0, panel);
    window->installEventFilter(panel);
    panel->hide();
    // The end of a run is said in the window: an upload done, a download done with its links.
    QTextEdit* display = window->Memo2;
    // The connection uses display as its context, so it ends when the display goes. Only a Done
    // outcome writes anything: one line per started path for an upload, or "打开文件" and "打开文件夹"
    // links to the target for a download.
    QObject::connect(panel, &TOfflineSendFilePanel::finished, display,
                     [display, panel](offline::TOutcome outcome) {
                         if (outcome != offline::TOutcome::Done)
                             return;
                         if (panel->Sending()) {
                             for (const QString& path : panel->StartedList())
                                 AppendColoredLine(QStringLiteral("离线文件") + offline::FileNameOf(path) +
                                                       QStringLiteral("已上传，对方上线后可以下载"),
                                                   display, Qt::darkGray);
                         } else {
                             const QString target = panel->StartedTarget();
                             AppendFileLinks(display,
                                             QStringLiteral("离线文件") + QFileInfo(target).fileName() +
                                                 QStringLiteral("已下载 "),
                                             QStringLiteral("打开文件"), target, QStringLiteral(" "),
                                             QStringLiteral("打开文件夹"), QFileInfo(target).absolutePath());
                         }
                         display->moveCursor(QTextCursor::End);
                     });
    return panel;
}

bool OfflinePanelShown(TTalkWindow* window)
{
    const TOfflineSendFilePanel* panel = OfflinePanelOf(window, false);
    return panel && !panel->isHidden();
}

// Returns -1 when no member other than oneself is present, 1 when some are absent and sending goes
// on, and 0 when all are present or the user refuses. Members with one's own id or an empty id are
// skipped; Offline and Mobile count as absent. Example: two present and one offline, offline files
// off, user answers No: returns 0 with *declined true.
int CheckFileRecipients(QWidget* parent, const TTalkMemberList& members, const QString& ownId, bool* declined)
{
    if (declined)
        *declined = false;
    int absent = 0;
    int present = 0;
    for (const TTalkMember& member : members) {
        if (member.Id == ownId || member.Id.isEmpty())
            continue;
        const int status = MemberStatus(member);
        if (status == presence::Offline || status == presence::Mobile)
            ++absent;
        else
            ++present;
    }
    const bool offlineOn = offline::OfflineFilesOn();
    // With offline files on, this returns -1 without a message.
    if (present == 0) {
        if (!offlineOn)
            TSkinMessage::Show(parent, QStringLiteral("不在线的好友无法收到您发送的文件"));
        return -1;
    }
    if (absent == 0)
        return 0;
    if (offlineOn || TSkinMessage::Show(parent, QStringLiteral("不在线的人员无法接收文件，是否继续？"),
                                        TMessageKind::Question) == mrYes)
        return 1;
    if (declined)
        *declined = true;
    return 0;
}

QString OfflineNoticeText(const QString& path)
{
    const QString name = offline::FileNameOf(path);
    // Only the offline-on form ends in DownloadWord, which is the form OfflineNoticeLink
    // recognises.
    return offline::OfflineFilesOn()
               ? NoticeWord + name + DownloadWord
               : QStringLiteral("向您发送了文件") + name + QStringLiteral("由于您不在线，请向其索取");
}

// Red text with every paragraph indented 250 twips; the RTF bytes are read as Latin-1.
QString OfflineNoticeRtf(const QString& text)
{
    MessageContent content;
    TextStyle red;
    red.colour = qRgb(255, 0, 0);
    content.appendText(text, red);
    for (MessageParagraph& paragraph : content.paragraphs)
        paragraph.indentTwips = 250;
    return QString::fromLatin1(WriteRtf(content));
}

// Does nothing without offline settings or paths. The panel is created only once settings exist.
void BeginOfflineSend(TTalkWindow* window, const QStringList& paths, const QString& prefix)
{
    const std::optional<offline::TFtpSettings> settings = offline::ReadSettings();
    TOfflineSendFilePanel* panel = settings ? OfflinePanelOf(window, true) : nullptr;
    if (!panel || paths.isEmpty())
        return;
    panel->PrepareSend();
    panel->SetSettings(*settings);
    panel->SetKey(offline::OfflineKey());
    panel->NamePrefix = prefix;
    panel->FileList = paths;
    panel->StartSend();
}

// Example: "a.txt下载" gives the name "a.txt". An empty name or a missing window fails silently;
// missing settings and a panel already shown are each reported.
void BeginOfflineReceive(TTalkWindow* window, const QString& linkText, const QString& prefix)
{
    QString name = linkText;
    if (name.endsWith(DownloadWord))
        name.chop(DownloadWord.size());
    name = name.trimmed();
    const std::optional<offline::TFtpSettings> settings = offline::ReadSettings();
    if (name.isEmpty() || !window)
        return;
    if (!settings) {
        TSkinMessage::Show(window, NoOfflineSettingsText);
        return;
    }
    if (OfflinePanelShown(window)) {
        TSkinMessage::Show(window, QStringLiteral("您正有文件在传送，请传完后再下载"));
        return;
    }
    const QString offered = offline::SafeLocalName(name);
    const QString title = QStringLiteral("保存文件.");
    const QString filter = QStringLiteral("所有文件.(*.*) (*)");
    // DontConfirmOverwrite leaves the overwrite question to the check below.
    const QString target = saveDialog()
                               ? saveDialog()(window, title, offered, filter)
                               : QFileDialog::getSaveFileName(window, title, offered, filter, nullptr,
                                                              QFileDialog::DontConfirmOverwrite);
    if (target.isEmpty())
        return;
    if (QFileInfo::exists(target)) {
        if (TSkinMessage::Show(window, QStringLiteral("是否覆盖?"), TMessageKind::Question) != mrYes)
            return;
        // The file stays until the download is whole; only a file can be replaced.
        if (!QFileInfo(target).isFile()) {
            TSkinMessage::Show(window, QStringLiteral("无法覆盖指定文件!"));
            return;
        }
    }
    TOfflineSendFilePanel* panel = OfflinePanelOf(window, true);
    panel->PrepareReceive();
    panel->SetSettings(*settings);
    panel->SetKey(offline::OfflineKey());
    panel->NamePrefix = prefix;
    panel->FileList = QStringList{name};
    panel->TargetFile = target;
    panel->StartReceive();
}

void ShowOfflineNoticeSent(TTalkWindow* window, const QString& memberName, const QString& path)
{
    if (!window)
        return;
    TChatLine own;
    own.SenderName = OwnDisplayName();
    own.Time = AppClock().now();
    TLineHeading heading;
    heading.Colour = Qt::darkGreen;
    AppendLineHeader(window->Memo2, QString(), own, heading);
    AppendColoredLine(QStringLiteral("向") + memberName + QStringLiteral("发送了离线文件") +
                          offline::FileNameOf(path) + QStringLiteral("，对方上线后可以下载"),
                      window->Memo2, Qt::red);
    window->Memo2->moveCursor(QTextCursor::End);
}

// Reads plain text unless it is blank, then the text of content. The last NoticeWord must be
// followed by at least one character and then DownloadWord at the very end. Example:
// "X向您发送了离线文件a.txt下载" gives "a.txt下载".
QString OfflineNoticeLink(const QString& plain, const QByteArray& content)
{
    const QString text = (plain.trimmed().isEmpty() ? MessageContentText(content) : plain).trimmed();
    const qsizetype at = text.lastIndexOf(NoticeWord);
    if (at < 0 || !text.endsWith(DownloadWord) || text.size() - at <= NoticeWord.size() + DownloadWord.size())
        return {};
    return text.mid(at + NoticeWord.size());
}

bool IsOfflineNotice(const QString& plain, const QByteArray& content)
{
    return !OfflineNoticeLink(plain, content).isEmpty();
}

// Searching backward from the end finds the newest occurrence and marks it underlined as an own
// link. The offered name is the link text minus DownloadWord. The live offer with that name is
// cancelled: under meetingId in a meeting, and otherwise under an empty group and under the group
// formed from the client's department and sender. Returns empty when the link text is not found.
QString TakeOfflineNotice(QTextEdit* display, const QString& linkText, const QString& senderId,
                          const QString& meetingId)
{
    if (!display || linkText.size() <= DownloadWord.size())
        return {};
    // The notice was just appended: its link text is the last one in the display.
    QTextDocument* document = display->document();
    QTextCursor end(document);
    end.movePosition(QTextCursor::End);
    QTextCursor link = document->find(linkText, end, QTextDocument::FindBackward);
    if (link.isNull())
        return {};
    QTextCharFormat format;
    MarkOwnLink(format);
    format.setFontUnderline(true);
    link.mergeCharFormat(format);
    const QString offered = linkText.chopped(DownloadWord.size());
    if (!meetingId.isEmpty()) {
        CancelTransTask(meetingId, senderId, offered);
        return offered;
    }
    CancelTransTask(QString(), senderId, offered);
    if (CurrentAccount().Client)
        CancelTransTask(CurrentAccount().Client->Department + CurrentAccount().Client->DepartmentId +
                            QChar(0xFF) + senderId,
                        senderId, offered);
    return offered;
}

// The texts "所有传完" and "true" are not stored. Any other text becomes a red notice "与" + peer name
// + text; the peer name stays empty when the directory lookup fails.
void StoreTransferNote(const QString& text, const QString& peerId, const QString& meetingId)
{
    if (text == QStringLiteral("所有传完") || text == QStringLiteral("true"))
        return;
    QString peerName;
    if (const IDirectoryLookup* directory = DirectoryLookup())
        if (const std::shared_ptr<TFriendUser> peer = directory->FindColleague(peerId))
            peerName = peer->Name;
    MessageContent note;
    TextStyle red;
    red.colour = qRgb(255, 0, 0);
    note.appendText(QStringLiteral("与") + peerName + text, red);
    // A meeting note goes under meetingId with the peer's name as sender; a private note goes
    // under "0" with one's own name.
    const bool group = !meetingId.isEmpty();
    TChatLine line;
    line.SenderId = OwnUserId().toLongLong();
    line.SenderName = group ? peerName : OwnDisplayName();
    line.Time = AppClock().now();
    line.Content = WriteRtf(note);
    line.Kind = TLineKind::Notice;
    Conversations().AddOwn(peerId, group ? meetingId : QStringLiteral("0"), line);
}
