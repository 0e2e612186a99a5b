/*
 * Builds the history pane's widgets and drives them. Open counts the scope's rows and shows the
 * newest page. The page bar and page box turn into a start position through THistoryPager, and
 * ShowHistoryPage reads that page through TTalkHistoryStore::PanePage. The search button hands a
 * THistoryQuery to a TTalkHistorySearch, whose finished signal lists the hits in SearchDone. Every
 * page read shares m_rows, m_pageStart and m_mark, and only Open sets m_rows, so paging works on
 * the count taken then. Transfer notes get links in a scheme private to this pane that index
 * m_notePaths, which is emptied whenever the display is cleared.
 */
#include "conversations/TalkHistoryPane.h"

#include "conversations/ConversationServices.h"
#include "conversations/LinkDispatcher.h"
#include "conversations/MessageDocument.h"
#include "conversations/TalkHistorySearch.h"
#include "conversations/URicheditFun.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Colour of the speaker and time header of a delivered line.
const QColor HeaderColour(0, 0, 128);
}

TTalkHistoryPane::TTalkHistoryPane(QWidget* parent) : QWidget(parent)
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(2);
    Panel_LookMore = new QWidget(this);
    auto* more = new QHBoxLayout(Panel_LookMore);
    more->setContentsMargins(0, 0, 0, 0);
    spSkinButton2 = new QPushButton(QStringLiteral("查看更多记录"), Panel_LookMore);
    more->addStretch(1);
    more->addWidget(spSkinButton2);
    root->addWidget(Panel_LookMore);

    TaskList = new TMessageView(this);
    TaskList->setOpenLinks(false);
    TaskList->setOpenExternalLinks(false);
    root->addWidget(TaskList, 1);

    Panel_rightB = new QWidget(this);
    auto* bar = new QVBoxLayout(Panel_rightB);
    bar->setContentsMargins(0, 0, 0, 0);
    auto* pages = new QHBoxLayout;
    auto button = [this](const QString& text) {
        auto* b = new QToolButton(Panel_rightB);
        b->setText(text);
        return b;
    };
    spSkinSpeedButton2 = button(QStringLiteral("<<"));
    spSkinSpeedButton3 = button(QStringLiteral("<"));
    PageNum = new QLineEdit(Panel_rightB);
    PageNum->setMaximumWidth(40);
    spSkinSpeedButton4 = button(QStringLiteral(">"));
    spSkinSpeedButton5 = button(QStringLiteral(">>"));
    for (QWidget* w : {static_cast<QWidget*>(spSkinSpeedButton2), static_cast<QWidget*>(spSkinSpeedButton3),
                       static_cast<QWidget*>(PageNum), static_cast<QWidget*>(spSkinSpeedButton4),
                       static_cast<QWidget*>(spSkinSpeedButton5)})
        pages->addWidget(w);
    pages->addStretch(1);
    bar->addLayout(pages);
    auto* search = new QHBoxLayout;
    ComboBox1 = new QComboBox(Panel_rightB);
    for (const char* item : PeriodItems)
        ComboBox1->addItem(QString::fromUtf8(item));
    // No period is chosen at first, so a search passes -1, the "no item" case, to
    // PeriodLowerBound.
    ComboBox1->setCurrentIndex(-1);
    spSkinEdit1 = new QLineEdit(Panel_rightB);
    spSkinSpeedButton1 = button(QStringLiteral("搜索"));
    search->addWidget(ComboBox1);
    search->addWidget(spSkinEdit1, 1);
    search->addWidget(spSkinSpeedButton1);
    bar->addLayout(search);
    root->addWidget(Panel_rightB);

    m_search = new TTalkHistorySearch(this);
    connect(m_search, &TTalkHistorySearch::finished, this, &TTalkHistoryPane::SearchDone);
    connect(spSkinSpeedButton2, &QToolButton::clicked, this,
            [this] { ShowHistoryPage(THistoryPager::Oldest(m_rows)); });
    connect(spSkinSpeedButton3, &QToolButton::clicked, this,
            [this] { ShowHistoryPage(THistoryPager::Older(m_rows, m_pageStart)); });
    connect(spSkinSpeedButton4, &QToolButton::clicked, this,
            [this] { ShowHistoryPage(THistoryPager::Newer(m_pageStart)); });
    connect(spSkinSpeedButton5, &QToolButton::clicked, this,
            [this] { ShowHistoryPage(THistoryPager::Newest()); });
    connect(PageNum, &QLineEdit::returnPressed, this, &TTalkHistoryPane::PageNumEntered);
    connect(spSkinSpeedButton1, &QToolButton::clicked, this, [this] { SearchHistory(); });
    connect(spSkinButton2, &QPushButton::clicked, this, [this] {
        // An empty scope id, as in a default All scope, reaches the viewer as "0".
        OpenTalkHistoryViewer(nullptr, m_scope.id.isEmpty() ? QStringLiteral("0") : m_scope.id);
    });
    // The scheme is "note" followed by 16 zero-padded hex digits of a random 64-bit value, drawn
    // once per pane.
    m_noteScheme =
        QStringLiteral("note%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    connect(TaskList, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        bool ok = false;
        // Only a link in this pane's scheme whose path parses to an index inside m_notePaths opens
        // a file. Every other link, including a note-scheme link with a bad index, goes to
        // DispatchMessageLink.
        const int index = url.scheme() == m_noteScheme ? url.path().toInt(&ok) : -1;
        if (ok && index >= 0 && index < m_notePaths.size())
            DispatchLinkClick(QStringLiteral("打开文件") + m_notePaths.at(index), this);
        else
            DispatchMessageLink(url.toString());
    });
}

TTalkHistoryPane::~TTalkHistoryPane()
{
    // Stops a running search, which waits for its worker thread, before the pane goes.
    StopSearch();
}

void TTalkHistoryPane::SetDatabase(TQvDatabase* db, const QString& connection)
{
    m_db = db;
    m_connection = connection;
}

TTalkHistoryStore TTalkHistoryPane::Store() const
{
    // Built anew on each call, from the database given to SetDatabase or else from the account's
    // log database.
    return m_db ? TTalkHistoryStore(m_db, m_connection) : TTalkHistoryStore::OfAccount();
}

void TTalkHistoryPane::Open(const THistoryScope& scope)
{
    // Any running search is stopped and its pending hits are dropped before the scope changes.
    StopSearch();
    SetNavigationEnabled(true);
    m_scope = scope;
    const TTalkHistoryStore store = Store();
    // Without a database the new scope is kept, but the row count and the display stay as they
    // were.
    if (!store.Database())
        return;
    QString error;
    const int rows = store.Count(scope, &error);
    if (rows < 0) {
        AppLog().Add(QStringLiteral("history: ") + error);
        return;
    }
    m_rows = rows;
    // An empty history keeps m_pageStart, and ShowHistoryPage then returns at once, so the
    // previous display stays.
    if (rows > 0)
        m_pageStart = 1;
    ShowHistoryPage(m_pageStart);
}

void TTalkHistoryPane::ShowHistoryPage(int start)
{
    // Nothing is shown for an empty scope or a start before the newest row.
    if (m_rows <= 0 || start < 1)
        return;
    m_pageStart = start;
    // Example with 45 rows: start 1 gives (45-1)/20+1 = 3 and start 41 gives (45-41)/20+1 = 1,
    // since the oldest page is page 1.
    PageNum->setText(QString::number(THistoryPager::PageNumber(m_rows, start)));
    bool ok = false;
    // PanePage reads by m_mark's key when near the page read last and moves the mark here. ok is
    // not consulted; only an empty result stops the redraw.
    const std::vector<TDItem> items = Store().PanePage(m_scope, m_rows, start, &ok, &m_mark);
    // An empty read keeps the earlier page on screen, while m_pageStart and the page box have
    // already moved to start.
    if (items.empty())
        return;
    // Redrawing is held off while the page is rebuilt item by item.
    TaskList->setUpdatesEnabled(false);
    TaskList->clear();
    // Note indices restart at 0 with the new display, matching the links AppendItem creates.
    m_notePaths.clear();
    for (const TDItem& item : items) {
        // The stored time is shortened to month, day and time; a text that does not parse is shown
        // as stored.
        const QDateTime time = QDateTime::fromString(item.Time, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        AppendItem(item, time.isValid() ? time.toString(QStringLiteral("MM-dd hh:mm:ss")) : item.Time);
    }
    TaskList->setUpdatesEnabled(true);
    // Items come oldest first, so scrolling to the end brings the page's newest row into view.
    TaskList->verticalScrollBar()->setValue(TaskList->verticalScrollBar()->maximum());
}

void TTalkHistoryPane::AppendItem(const TDItem& item, const QString& timeText)
{
    if (item.Undelivered) // an own line whose sending failed
        AppendColoredLine(item.Speaker + QLatin1Char(' ') + timeText + QLatin1Char(' ') +
                              talkhistory::UndeliveredMark,
                          TaskList, Qt::red);
    else
        AppendColoredLine(item.Speaker + QLatin1Char(' ') + timeText, TaskList, HeaderColour);
    // This is the document's end before the content goes in; characterCount counts the final
    // paragraph separator, hence the -1. The note search then starts inside this message and not
    // in earlier ones.
    const int from = TaskList->document()->characterCount() - 1;
    AppendMessageContent(TaskList, item.Content);
    if (item.Note) // a message may carry the same words: only the program's own notes link to files
        MarkTransferPath(from);
    AppendColoredLine(QString::fromUtf16(talkhistory::Separator), TaskList, Qt::gray);
}

// A transfer note ends in "]传输完毕" and the file's path on the next character on; that
// path becomes a link that opens the file. Only for notes the program stored itself.
void TTalkHistoryPane::MarkTransferPath(int from)
{
    QTextDocument* doc = TaskList->document();
    // Position just after "]传输完毕" in this message, where the 0xFF byte is now a space. It is -1
    // for a transfer that ended early or for no marker.
    const int separator = talkhistory::ShowTransferNoteSeparator(doc, from);
    if (separator < 0)
        return;
    QTextCursor path(doc);
    // The path runs from the character after that space to the end of its paragraph.
    path.setPosition(separator + 1);
    path.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    const QString text = path.selectedText().trimmed();
    // A sent file's note carries no path, so nothing is linked.
    if (text.isEmpty())
        return;
    QTextCharFormat format;
    MarkOwnLink(format);
    // The index is taken before the path is appended, so link n names m_notePaths[n]. The link
    // covers the whole selected range, including any blanks trimmed from the stored path.
    format.setAnchorHref(m_noteScheme + u':' + QString::number(m_notePaths.size()));
    m_notePaths << text;
    format.setFontUnderline(true);
    format.setForeground(Qt::blue);
    // Merged so that the text keeps its other formatting.
    path.mergeCharFormat(format);
}

void TTalkHistoryPane::PageNumEntered()
{
    // Text that is not a page number changes nothing, and the box keeps what was typed.
    if (const std::optional<int> start = THistoryPager::TypedPage(m_rows, PageNum->text()))
        ShowHistoryPage(*start);
}

void TTalkHistoryPane::SetNavigationEnabled(bool enabled)
{
    // Only the page controls change state. The search box and button stay usable, and
    // SearchHistory refuses a second search while one runs.
    for (QWidget* w : {static_cast<QWidget*>(spSkinSpeedButton2), static_cast<QWidget*>(spSkinSpeedButton3),
                       static_cast<QWidget*>(spSkinSpeedButton4), static_cast<QWidget*>(spSkinSpeedButton5),
                       static_cast<QWidget*>(PageNum)})
        w->setEnabled(enabled);
}

bool TTalkHistoryPane::Searching() const
{
    return m_search->Running();
}

bool TTalkHistoryPane::SearchHistory()
{
    const TTalkHistoryStore store = Store();
    // Nothing starts with an empty text, a running search or no database.
    if (spSkinEdit1->text().isEmpty() || Searching() || !store.Database())
        return false;
    THistoryQuery query;
    query.scope = m_scope;
    query.text = spSkinEdit1->text();
    // The upper bound stays empty, so hits run up to the newest row.
    query.from = PeriodLowerBound(ComboBox1->currentIndex(), AppClock().now());
    SetNavigationEnabled(false);
    // The page shown is cleared; hits arrive all at once at the end, in SearchDone.
    TaskList->clear();
    m_notePaths.clear();
    return m_search->Start(store.Database(), store.Connection(), query);
}

void TTalkHistoryPane::StopSearch()
{
    // Stop drops the results the worker already posted, so neither SearchDone nor searchEnded
    // follows. Navigation is therefore re-enabled here.
    if (!m_search->Running())
        return;
    m_search->Stop();
    SetNavigationEnabled(true);
}

void TTalkHistoryPane::SearchDone(const THistorySearchResult& result)
{
    TaskList->setUpdatesEnabled(false);
    for (const TDItem& item : result.found)
        AppendItem(item, item.Time);
    TaskList->setUpdatesEnabled(true);
    // On failure, whatever result.found holds is still listed, and the error goes to the log.
    if (result.state == THistorySearchResult::Failed)
        AppLog().Add(QStringLiteral("history search: ") + result.error);
    SetNavigationEnabled(true);
    emit searchEnded();
}
