#pragma once
// The stored conversation (table 聊天记录 of the account's log database) as the chat
// windows' history panes and the history viewer read it: which rows a contact owns,
// pages of 20 counted from the newest row, the lower bounds of the search periods, and
// the search over the shown text of each stored message. No widget code here; every
// value reaches the database bound to a '?' placeholder.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class TQvDatabase;
class QTextDocument;

namespace talkhistory {
constexpr int PageSize = 20;
constexpr char16_t Separator[] = u"------------------------";
constexpr char16_t TransferDoneMarker[] = u"]传输完毕";
constexpr char16_t TransferEndedMarker[] = u"]传输结束";           // ended before the whole file came
inline const QString UndeliveredMark = QStringLiteral("(未送达)"); // beside a line whose sending failed

// A stored transfer note is the notice, the byte 0xFF and the received file's path (none for
// a sent file). Shown, the byte after the first TransferDoneMarker or TransferEndedMarker from
// `from` on becomes a space, or goes when nothing follows it. Returns the position of that
// character after a TransferDoneMarker, whose path names a whole file (else -1).
int ShowTransferNoteSeparator(QTextDocument* doc, int from);
} // namespace talkhistory

// Whose rows: one colleague (会议ID "0", 好友ID = id), the system messages (会议ID "0",
// 好友ID "0"), one meeting (会议ID = id), or every row.
struct THistoryScope {
    enum Kind { All, Colleague, System, Meeting };
    Kind kind = All;
    QString id;

    static THistoryScope colleague(const QString& id) { return {Colleague, id}; }
    static THistoryScope meeting(const QString& id) { return {Meeting, id}; }
    static THistoryScope system() { return {System, QStringLiteral("0")}; }
    // The where clause (without "where") and its values.
    QString Condition() const;
    QVariantList Params() const;
};

// One listed message.
struct TDItem {
    qint64 ID = 0;
    QString Speaker; // 好友姓名
    QString Time;    // 聊天时间 as "yyyy-mm-dd hh:nn:ss"
    QByteArray Content;
    bool Undelivered = false; // 未送达: an own line whose sending failed
    bool Note = false;        // 记录类型 1: a line the program wrote (a transfer's end and its path)
};

// Pages of a history pane: positions run from 1 (the newest row) to N (the oldest); a
// page is named by the position a of its newest row (1, 21, 41, ...). The newest page
// carries the highest number, page 1 is the oldest.
class THistoryPager {
public:
    static int PageCount(int rows) { return rows <= 0 ? 0 : (rows - 1) / talkhistory::PageSize + 1; }
    static int OldestStart(int rows)
    {
        return rows <= 0 ? 1 : ((rows - 1) / talkhistory::PageSize) * talkhistory::PageSize + 1;
    }
    static int PageNumber(int rows, int start) { return (rows - start) / talkhistory::PageSize + 1; }
    // Rows shown on the page starting at a (a to a+19, or to N).
    static int RowsOnPage(int rows, int start);
    // "<<", "<", ">", ">>".
    static int Oldest(int rows) { return OldestStart(rows); }
    static int Older(int rows, int start);
    static int Newer(int start)
    {
        return start - talkhistory::PageSize < 1 ? 1 : start - talkhistory::PageSize;
    }
    static int Newest() { return 1; }
    // Enter in the page box: the start of the typed page, or nothing for a text that is
    // not a whole number or a number below 1.
    static std::optional<int> TypedPage(int rows, const QString& text);
};

// The lower bound ("yyyy-mm-dd hh:nn:ss", compared as text) of the pane's period box:
// -1 no item, 0 "所有", 1..3 three days, a week, two weeks back, 4..7 one, three and six
// months and a year back at midnight. A day the target month lacks becomes its last day.
QString PeriodLowerBound(int index, const QDateTime& now);
extern const char* const PeriodItems[8];

// The viewer's search range box: 0 "最近一周", 1 "最近三个月", 2 "最近一年", 3 "全部".
// Gives from/to texts, or nothing for "全部".
struct TTimeRange {
    QString from, to;
};
std::optional<TTimeRange> ViewerSearchRange(int index, const QDate& today);
extern const char* const ViewerRangeItems[4];

// The text a message display shows for a stored content.
QString StoredMessageText(const QByteArray& content);

// The page read last: from its newest row's key the next read of a page near it goes by
// key instead of skipping rows from either end. Holds for the row count it was read at.
struct THistoryMark {
    THistoryScope scope;
    int rows = 0;                  // the scope's row count when read
    int start = 0;                 // position of its newest row
    int size = 0;                  // rows read; 0: no mark
    qint64 newest = 0, oldest = 0; // keys of its newest and oldest rows
};

// Reading and clearing rows on one log database. The count of each contact's rows is kept
// up to date in the database as rows come and go, so counting costs one lookup.
class TTalkHistoryStore {
public:
    TTalkHistoryStore(TQvDatabase* db, QString connection) : m_db(db), m_connection(std::move(connection)) {}
    // The log database of the signed-in account (without one, no database).
    static TTalkHistoryStore OfAccount();

    // The number of rows, -1 on an error.
    int Count(const THistoryScope& scope, QString* error = nullptr) const;
    // Rows newest first, skipping the newest `skip` rows, at most `limit` of them. ok is
    // false on an error.
    std::vector<TDItem> Rows(const THistoryScope& scope, int skip, int limit, bool* ok = nullptr) const;
    // Rows newest first from position start (1: the newest) of the scope's `rows`, at most
    // `limit` of them. With a mark, reads near the page read last go by its key, and the
    // mark moves to this page.
    std::vector<TDItem> Page(const THistoryScope& scope, int rows, int start, int limit,
                             THistoryMark* mark = nullptr, bool* ok = nullptr) const;
    // The rows of the pane's page starting at position a, oldest first.
    std::vector<TDItem> PanePage(const THistoryScope& scope, int rows, int start, bool* ok = nullptr,
                                 THistoryMark* mark = nullptr) const;
    // Deletes the scope's rows (not "All"). Returns the rows deleted, -1 on an error.
    int Clear(const THistoryScope& scope, QString* error = nullptr) const;

    TQvDatabase* Database() const { return m_db; }
    const QString& Connection() const { return m_connection; }

private:
    // The scope's rows (and beyond the key by `bound`, "<=" or ">", when given) in ID order,
    // skipping `skip`; returned newest first.
    std::vector<TDItem> Read(const THistoryScope& scope, const QString& bound, const QVariant& key,
                             bool newestFirst, int skip, int limit, bool* ok) const;

    TQvDatabase* m_db;
    QString m_connection;
};

// One search over stored messages: the scope's rows at or after `from` (and up to `to`
// when set), newest first, whose shown text contains `text` (exactly, case-sensitive,
// blanks kept).
struct THistoryQuery {
    THistoryScope scope;
    QString text;
    QString from; // empty: no lower bound
    QString to;   // empty: no upper bound

    QString Statement(bool count) const;
    QVariantList Params() const;
};

struct THistorySearchResult {
    enum State { Done, Stopped, Failed };
    State state = Done;
    QString error;
    std::vector<TDItem> found;
    qint64 rowsRead = 0;
};

// Runs a search on the calling thread (its own connection of the database). progress is
// called once a row; stop is checked before every row.
THistorySearchResult RunHistorySearch(TQvDatabase* db, const QString& connection, const THistoryQuery& query,
                                      const std::atomic<bool>& stop,
                                      const std::function<void()>& progress = {});
