/*
 * Reads, counts, pages, searches and deletes rows of 聊天记录 for one scope; THistoryScope supplies
 * the SQL condition and its bound values, which every query here appends in the same way. Before
 * any count, read or search, EnsureContactIndex makes the (会议ID, 好友ID, ID) index and the 聊天条数
 * count table with its triggers, once per connection per run. THistoryPager converts between page
 * numbers and row positions counted from the newest row, and Page picks the cheapest offset, using
 * the THistoryMark left by the previous call. RunHistorySearch walks a cursor row by row, matching
 * decoded text and honouring a stop flag.
 */
#include "conversations/TalkHistory.h"

#include "conversations/ConversationServices.h"
#include "conversations/URichEdit.h"
#include "core/Account.h"
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "core/WriteLog.h"
#include "session/ChatLog.h"

#include <QMutex>
#include <QSet>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {
// Order matters: ItemOf reads the columns by position.
const QString Columns = QStringLiteral("ID, 好友姓名, 聊天时间, 聊天内容, 未送达, 记录类型");
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// Turns a stored time into the fixed 19-character form; longer strings are cut to 19, the length
// of TimeFormat's output.
QString TimeText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(TimeFormat);
    QString text = value.toString();
    if (text.size() > 19)
        text.truncate(19);
    return text;
}

// The number of rows of each (会议ID, 好友ID), kept by triggers on every insert, delete and
// change of the pair, so that a page's count is one lookup instead of a walk over the
// contact's rows. 空 marks rows with either value missing (no contact's condition matches
// them; they count only for all rows).
const QString CountTable = QStringLiteral("聊天条数");
// The three values of the count row for a new chat row: the missing flag (1 or 0) and both ids,
// with null as ''.
const QString PairOfNew =
    QStringLiteral("(new.会议ID is null or new.好友ID is null), coalesce(new.会议ID, ''), "
                   "coalesce(new.好友ID, '')");
// Selects the count row for the same three values of the old chat row, so a delete or a change
// subtracts from the pair the row was counted under.
const QString PairOfOld =
    QStringLiteral("空=(old.会议ID is null or old.好友ID is null) and "
                   "会议ID=coalesce(old.会议ID, '') and 好友ID=coalesce(old.好友ID, '')");

QString AddNewRow()
{
    // The upsert relies on the unique index 对: a new pair starts at 1 and a known pair gains 1.
    // Count rows that fall to 0 stay, which leaves sums unchanged.
    return QStringLiteral("insert into 聊天条数(空, 会议ID, 好友ID, 条数) values(") + PairOfNew +
           QStringLiteral(", 1) on conflict(空, 会议ID, 好友ID) do update set 条数=条数+1;");
}
QString RemoveOldRow()
{
    return QStringLiteral("update 聊天条数 set 条数=条数-1 where ") + PairOfOld + u';';
}

// ExecSQL reports failure with a negative result; the error is logged and the caller's && chain
// stops.
bool Run(TQvDatabase* db, const QString& connection, const QString& sql)
{
    QString error;
    if (db->ExecSQL(connection, sql, {}, &error) >= 0)
        return true;
    AppLog().Add(QStringLiteral("history count: ") + error);
    return false;
}

// Made once per database file: the table filled from the rows there, and its triggers, in
// one transaction (a writer on another connection waits for it).
void EnsureCountTable(TQvDatabase* db, const QString& connection)
{
    const TDbRows present = db->Query(
        connection, QStringLiteral("select count(*) as n from sqlite_master where type='trigger' and name=?"),
        {QStringLiteral("聊天条数_改")});
    // The 聊天条数_改 trigger is made last in the transaction, so finding it means every step was
    // committed; a failed lookup also returns, which leaves Count to its fallback.
    if (!present.ok || present.value(0, QStringLiteral("n")).toInt() > 0)
        return;
    // The drop clears any table left without its triggers. The && chain stops at the first failed
    // step, and then commit is never called.
    TDbTransaction transaction(*db, connection);
    const bool made =
        transaction.ok() && Run(db, connection, QStringLiteral("drop table if exists 聊天条数")) &&
        Run(db, connection,
            QStringLiteral("create table 聊天条数(空 integer, 会议ID varchar(20), 好友ID varchar(20), "
                           "条数 integer)")) &&
        Run(db, connection, QStringLiteral("create unique index 对 on 聊天条数(空, 会议ID, 好友ID)")) &&
        Run(db, connection,
            QStringLiteral(
                "insert into 聊天条数(空, 会议ID, 好友ID, 条数) select (会议ID is null or 好友ID is "
                "null), coalesce(会议ID, ''), coalesce(好友ID, ''), count(*) from 聊天记录 "
                "group by 1, 2, 3")) &&
        Run(db, connection,
            QStringLiteral("create trigger 聊天条数_增 after insert on 聊天记录 begin ") + AddNewRow() +
                QStringLiteral(" end")) &&
        Run(db, connection,
            QStringLiteral("create trigger 聊天条数_删 after delete on 聊天记录 begin ") + RemoveOldRow() +
                QStringLiteral(" end")) &&
        Run(db, connection,
            QStringLiteral("create trigger 聊天条数_改 after update of 会议ID, 好友ID on 聊天记录 begin ") +
                RemoveOldRow() + AddNewRow() + QStringLiteral(" end"));
    if (made)
        transaction.commit();
}

// Pages and counts of one contact walk this index only, so that page 5 000 of 100 000
// rows costs what page 1 costs. Made once per database file and run.
void EnsureContactIndex(TQvDatabase* db, const QString& connection)
{
    // The set and the mutex are shared by every caller. A connection name is marked before its
    // work is tried, so a failure is logged and not retried in the same run.
    static QMutex lock;
    static QSet<QString> done;
    const QMutexLocker locker(&lock);
    if (done.contains(connection))
        return;
    done.insert(connection);
    EnsureChatColumns(db, connection);
    QString error;
    // An index that already exists is not an error.
    if (db->ExecSQL(connection, QStringLiteral("create index 会议ID_好友ID on 聊天记录(会议ID, 好友ID, ID)"),
                    {}, &error) < 0 &&
        !error.contains(QStringLiteral("already exists")))
        AppLog().Add(QStringLiteral("history index: ") + error);
    // Reached only on the first call for each connection, after the columns are ensured.
    EnsureCountTable(db, connection);
}

TDItem ItemOf(const QVariantList& row)
{
    TDItem item;
    item.ID = row.value(0).toLongLong();
    item.Speaker = row.value(1).toString();
    item.Time = TimeText(row.value(2));
    item.Content = row.value(3).toByteArray();
    item.Undelivered = row.value(4).toInt() != 0;
    // A 记录类型 of 1 marks a note; any other value is a normal message.
    item.Note = row.value(5).toInt() == 1;
    return item;
}
} // namespace

// Labels for PeriodLowerBound, by the same index.
const char* const PeriodItems[8] = {"所有",   "三天内", "一周内", "二周内",
                                    "一月内", "三月内", "六月内", "一年内"};
// Labels for ViewerSearchRange; index 3 gives no range.
const char* const ViewerRangeItems[4] = {"最近一周", "最近三个月", "最近一年", "全部"};

QString THistoryScope::Condition() const
{
    // All returns an always-true condition, so callers can append " and ..." without a special
    // case.
    switch (kind) {
    case Colleague:
    case System:
        return QStringLiteral("会议ID='0' and 好友ID=?");
    case Meeting:
        return QStringLiteral("会议ID=?");
    case All:
        break;
    }
    return QStringLiteral("1=1");
}

QVariantList THistoryScope::Params() const
{
    switch (kind) {
    case Colleague:
    case Meeting:
        return {id};
    // System shares Colleague's condition, with "0" as the contact id.
    case System:
        return {QStringLiteral("0")};
    case All:
        break;
    }
    return {};
}

int THistoryPager::RowsOnPage(int rows, int start)
{
    // Positions count from 1 at the newest row. Out-of-range input gives 0; otherwise a full page
    // or the rows left, e.g. 5 for start 41 of 45 rows when a page holds more than 5.
    if (rows <= 0 || start < 1 || start > rows)
        return 0;
    return rows < start + talkhistory::PageSize ? rows - start + 1 : talkhistory::PageSize;
}

int THistoryPager::Older(int rows, int start)
{
    const int next = start + talkhistory::PageSize;
    // Past the last row the start clamps to OldestStart.
    return next > rows ? OldestStart(rows) : next;
}

std::optional<int> THistoryPager::TypedPage(int rows, const QString& text)
{
    bool ok = false;
    const int page = text.trimmed().toInt(&ok);
    // Non-numbers and pages below 1 give no start; a page past the last gives the oldest start.
    if (!ok || page < 1)
        return std::nullopt;
    const int pages = PageCount(rows);
    if (page > pages)
        return OldestStart(rows);
    // Pages are numbered from the oldest: the highest page number gives start 1, the newest rows.
    return (pages - page) * talkhistory::PageSize + 1;
}

QString PeriodLowerBound(int index, const QDateTime& now)
{
    const QDate today = now.date();
    auto midnight = [](const QDate& day) { return QDateTime(day, QTime(0, 0)).toString(TimeFormat); };
    switch (index) {
    case 0:
        // This string sorts before any time text, so it bounds nothing.
        return QStringLiteral("0000000000");
    case 1:
        // Day periods keep the time of day; month and year periods start at midnight.
        return now.addDays(-3).toString(TimeFormat);
    case 2:
        return now.addDays(-7).toString(TimeFormat);
    case 3:
        return now.addDays(-14).toString(TimeFormat);
    // QDate clamps a day the target month lacks to that month's last day.
    case 4:
        return midnight(today.addMonths(-1));
    case 5:
        return midnight(today.addMonths(-3));
    case 6:
        return midnight(today.addMonths(-6));
    case 7:
        return midnight(today.addYears(-1));
    default:
        return QStringLiteral("000000000");
    }
}

std::optional<TTimeRange> ViewerSearchRange(int index, const QDate& today)
{
    int days = 0;
    switch (index) {
    case 0:
        days = 7;
        break;
    case 1:
        days = 90;
        break;
    case 2:
        days = 365;
        break;
    default:
        return std::nullopt;
    }
    // From midnight of the first day to the last second of today, in the same text form as stored
    // times.
    return TTimeRange{today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")) +
                          QStringLiteral(" 00:00:00"),
                      today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")};
}

QString StoredMessageText(const QByteArray& content)
{
    return MessageContentText(content);
}

TTalkHistoryStore TTalkHistoryStore::OfAccount()
{
    TQvDatabase* db = CurrentAccount().Database;
    // Without a database the store gets an empty connection name.
    return TTalkHistoryStore(db, db ? db->LogConnection : QString());
}

int TTalkHistoryStore::Count(const THistoryScope& scope, QString* error) const
{
    EnsureContactIndex(m_db, m_connection);
    // For one contact or meeting only rows with both ids present can match, hence 空=0; All sums
    // every count row, 空 ones included.
    const QString where =
        scope.kind == THistoryScope::All ? QString() : QStringLiteral(" where 空=0 and ") + scope.Condition();
    // coalesce gives 0 when no count row matches.
    TDbRows rows = m_db->Query(
        m_connection, QStringLiteral("select coalesce(sum(条数), 0) as recordcount from 聊天条数") + where,
        scope.Params());
    if (!rows.ok) // the table could not be made: count the rows themselves
        rows = m_db->Query(m_connection,
                           QStringLiteral("select count(*) as recordcount from 聊天记录 where ") +
                               scope.Condition(),
                           scope.Params());
    // Returns -1 on failure, and the error when one is asked for.
    if (!rows.ok || rows.isEmpty()) {
        if (error)
            *error = rows.error;
        return -1;
    }
    return rows.value(0, QStringLiteral("recordcount")).toInt();
}

std::vector<TDItem> TTalkHistoryStore::Read(const THistoryScope& scope, const QString& bound,
                                            const QVariant& key, bool newestFirst, int skip, int limit,
                                            bool* ok) const
{
    EnsureContactIndex(m_db, m_connection);
    QVariantList params = scope.Params();
    QString sql =
        QStringLiteral("select ") + Columns + QStringLiteral(" from 聊天记录 where ") + scope.Condition();
    // bound is a comparison operator placed after ID and compared with key; the values are
    // appended in the order of their placeholders.
    if (!bound.isEmpty()) {
        sql += QStringLiteral(" and ID") + bound + u'?';
        params << key;
    }
    sql += newestFirst ? QStringLiteral(" order by ID desc") : QStringLiteral(" order by ID");
    sql += QStringLiteral(" limit ? offset ?");
    // A negative skip reads from the first row.
    params << limit << qMax(0, skip);
    const TDbRows rows = m_db->Query(m_connection, sql, params);
    if (ok)
        *ok = rows.ok;
    std::vector<TDItem> items;
    if (!rows.ok)
        return items;
    items.reserve(rows.rows.size());
    for (const QVariantList& row : rows.rows)
        items.push_back(ItemOf(row));
    // Rows read oldest first are reversed, so the result is always newest first.
    if (!newestFirst)
        std::reverse(items.begin(), items.end());
    return items;
}

std::vector<TDItem> TTalkHistoryStore::Rows(const THistoryScope& scope, int skip, int limit, bool* ok) const
{
    // Offset paging from the newest row, without a mark.
    return Read(scope, {}, {}, true, skip, limit, ok);
}

std::vector<TDItem> TTalkHistoryStore::Page(const THistoryScope& scope, int rows, int start, int limit,
                                            THistoryMark* mark, bool* ok) const
{
    if (ok)
        *ok = true;
    // limit is clipped to the rows from start to the oldest.
    limit = qMin(limit, rows - start + 1);
    if (rows <= 0 || start < 1 || limit <= 0)
        return {};
    // Each way in skips some rows on the index; the one that skips fewest is read. From the
    // newest row, from the oldest, or from the keys of the page read last (the next or the
    // previous page skips none).
    const int end = start + limit - 1; // position of the oldest row wanted
    enum Way { FromNewest, FromOldest, OlderThanMark, FromMark, NewerThanMark } way = FromNewest;
    int skip = start - 1;
    // Reading from the oldest end skips rows - end instead: for 1 000 rows, start 981 and limit
    // 20, that is 0 rather than 980.
    if (rows - end < skip) {
        way = FromOldest;
        skip = rows - end;
    }
    // A mark holds only while the total and the scope are the ones it was made with; any row added
    // or removed changes rows and retires it.
    const bool markUsable = mark && mark->size > 0 && mark->rows == rows && mark->scope.kind == scope.kind &&
                            mark->scope.id == scope.id;
    const int older = markUsable ? mark->start + mark->size : 0; // position after the mark's page
    // The page just older than the mark's needs no skip: it reads rows below the mark's oldest id,
    // newest first.
    if (markUsable && start >= older && start - older < skip) {
        way = OlderThanMark;
        skip = start - older;
    } else if (markUsable && start >= mark->start && start - mark->start < skip) {
        way = FromMark;
        skip = start - mark->start;
    } else if (markUsable && end < mark->start && mark->start - 1 - end < skip) {
        way = NewerThanMark;
        skip = mark->start - 1 - end;
    }
    std::vector<TDItem> items;
    switch (way) {
    case FromNewest:
        items = Read(scope, {}, {}, true, skip, limit, ok);
        break;
    case FromOldest:
        items = Read(scope, {}, {}, false, skip, limit, ok);
        break;
    case OlderThanMark:
        items = Read(scope, QStringLiteral("<"), mark->oldest, true, skip, limit, ok);
        break;
    case FromMark:
        items = Read(scope, QStringLiteral("<="), mark->newest, true, skip, limit, ok);
        break;
    case NewerThanMark:
        items = Read(scope, QStringLiteral(">"), mark->newest, false, skip, limit, ok);
        break;
    }
    // The mark is reset on every call and filled only when rows came back; front() is the newest
    // because Read returns newest first.
    if (mark) {
        *mark = THistoryMark();
        if (!items.empty()) {
            mark->scope = scope;
            mark->rows = rows;
            mark->start = start;
            mark->size = int(items.size());
            mark->newest = items.front().ID;
            mark->oldest = items.back().ID;
        }
    }
    return items;
}

std::vector<TDItem> TTalkHistoryStore::PanePage(const THistoryScope& scope, int rows, int start, bool* ok,
                                                THistoryMark* mark) const
{
    std::vector<TDItem> items = Page(scope, rows, start, THistoryPager::RowsOnPage(rows, start), mark, ok);
    // The pane shows the oldest row first.
    std::reverse(items.begin(), items.end());
    return items;
}

int TTalkHistoryStore::Clear(const THistoryScope& scope, QString* error) const
{
    // Refuses the whole table, so no call deletes every contact's rows.
    if (scope.kind == THistoryScope::All) {
        if (error)
            *error = QStringLiteral("no contact chosen");
        return -1;
    }
    // Returns ExecSQL's result; a negative one means failure.
    return m_db->ExecSQL(m_connection, QStringLiteral("delete from 聊天记录 where ") + scope.Condition(),
                         scope.Params(), error);
}

QString THistoryQuery::Statement(bool count) const
{
    QString sql = count ? QStringLiteral("select count(*) from 聊天记录 where ")
                        : QStringLiteral("select ") + Columns + QStringLiteral(" from 聊天记录 where ");
    sql += scope.Condition();
    // Times compare as text, which orders correctly in the yyyy-MM-dd hh:mm:ss form; an empty
    // bound adds no clause.
    if (!from.isEmpty())
        sql += QStringLiteral(" and 聊天时间>=?");
    if (!to.isEmpty())
        sql += QStringLiteral(" and 聊天时间<=?");
    if (!count)
        sql += QStringLiteral(" order by ID desc");
    return sql;
}

QVariantList THistoryQuery::Params() const
{
    // Same order as the placeholders Statement writes.
    QVariantList params = scope.Params();
    if (!from.isEmpty())
        params << from;
    if (!to.isEmpty())
        params << to;
    return params;
}

THistorySearchResult RunHistorySearch(TQvDatabase* db, const QString& connection, const THistoryQuery& query,
                                      const std::atomic<bool>& stop, const std::function<void()>& progress)
{
    THistorySearchResult result;
    EnsureContactIndex(db, connection);
    TDbCursor cursor = db->OpenCursor(connection, query.Statement(false), query.Params());
    if (!cursor.ok()) {
        result.state = THistorySearchResult::Failed;
        result.error = cursor.error();
        return result;
    }
    while (true) {
        // The stop flag is checked before each row; a stopped search keeps the matches found so
        // far.
        if (stop.load()) {
            result.state = THistorySearchResult::Stopped;
            return result;
        }
        if (!cursor.next())
            break;
        ++result.rowsRead;
        if (progress)
            progress();
        TDItem item = ItemOf(cursor.row());
        // Matches on the decoded message text, case-sensitively.
        if (StoredMessageText(item.Content).contains(query.text))
            result.found.push_back(std::move(item));
    }
    // next() returns false both at the end and on an error; the cursor state tells the two apart.
    if (!cursor.ok()) {
        result.state = THistorySearchResult::Failed;
        result.error = cursor.error();
    }
    return result;
}

int talkhistory::ShowTransferNoteSeparator(QTextDocument* doc, int from)
{
    const QTextCursor done = doc->find(QString::fromUtf16(TransferDoneMarker), from);
    const QTextCursor ended = doc->find(QString::fromUtf16(TransferEndedMarker), from);
    // When both markers are found, the earlier one wins.
    const bool whole = !done.isNull() && (ended.isNull() || done.position() < ended.position());
    const QTextCursor found = whole ? done : ended;
    if (found.isNull())
        return -1;
    // Checks the one character just after the match (a found cursor's position is the match's
    // end); a U+00FF there becomes a space, or is dropped at the end of a block.
    QTextCursor separator(doc);
    separator.setPosition(found.position());
    separator.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    if (separator.selectedText() == QString(QChar(0xFF))) {
        const QTextCharFormat format = separator.charFormat();
        separator.removeSelectedText();
        if (!separator.atBlockEnd())
            separator.insertText(QStringLiteral(" "), format);
    }
    // Only a done marker returns its position; an ended marker is handled the same way but
    // reported as -1.
    return whole ? found.position() : -1;
}
