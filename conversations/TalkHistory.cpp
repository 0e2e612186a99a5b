#include "conversations/TalkHistory.h"

#include "conversations/ConversationServices.h"
#include "conversations/URichEdit.h"
#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "core/WriteLog.h"
#include "session/ChatLog.h"

#include <QMutex>
#include <QSet>

#include <algorithm>

namespace {
const QString Columns = QStringLiteral("ID, 好友姓名, 聊天时间, 聊天内容, 未送达, 记录类型");
const QString TimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QString TimeText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(TimeFormat);
    QString text = value.toString();
    if (text.size() > 19)
        text.truncate(19);
    return text;
}

// Pages and counts of one contact walk this index only, so that page 5 000 of 100 000
// rows costs what page 1 costs. Made once per database file and run.
void EnsureContactIndex(TQvDatabase* db, const QString& connection)
{
    static QMutex lock;
    static QSet<QString> done;
    const QMutexLocker locker(&lock);
    if (done.contains(connection))
        return;
    done.insert(connection);
    EnsureChatColumns(db, connection);
    QString error;
    if (db->ExecSQL(connection, QStringLiteral("create index 会议ID_好友ID on 聊天记录(会议ID, 好友ID, ID)"),
                    {}, &error) < 0 &&
        !error.contains(QStringLiteral("already exists")))
        AppLog().Add(QStringLiteral("history index: ") + error);
}

TDItem ItemOf(const QVariantList& row)
{
    TDItem item;
    item.ID = row.value(0).toLongLong();
    item.Speaker = row.value(1).toString();
    item.Time = TimeText(row.value(2));
    item.Content = row.value(3).toByteArray();
    item.Undelivered = row.value(4).toInt() != 0;
    item.Note = row.value(5).toInt() == 1;
    return item;
}
} // namespace

const char* const PeriodItems[8] = {"所有",   "三天内", "一周内", "二周内",
                                    "一月内", "三月内", "六月内", "一年内"};
const char* const ViewerRangeItems[4] = {"最近一周", "最近三个月", "最近一年", "全部"};

QString THistoryScope::Condition() const
{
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
    case System:
        return {QStringLiteral("0")};
    case All:
        break;
    }
    return {};
}

int THistoryPager::RowsOnPage(int rows, int start)
{
    if (rows <= 0 || start < 1 || start > rows)
        return 0;
    return rows < start + talkhistory::PageSize ? rows - start + 1 : talkhistory::PageSize;
}

int THistoryPager::Older(int rows, int start)
{
    const int next = start + talkhistory::PageSize;
    return next > rows ? OldestStart(rows) : next;
}

std::optional<int> THistoryPager::TypedPage(int rows, const QString& text)
{
    bool ok = false;
    const int page = text.trimmed().toInt(&ok);
    if (!ok || page < 1)
        return std::nullopt;
    const int pages = PageCount(rows);
    if (page > pages)
        return OldestStart(rows);
    return (pages - page) * talkhistory::PageSize + 1;
}

QString PeriodLowerBound(int index, const QDateTime& now)
{
    const QDate today = now.date();
    auto midnight = [](const QDate& day) { return QDateTime(day, QTime(0, 0)).toString(TimeFormat); };
    switch (index) {
    case 0:
        return QStringLiteral("0000000000");
    case 1:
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
    return TTimeRange{today.addDays(-days).toString(QStringLiteral("yyyy-MM-dd")) +
                          QStringLiteral(" 00:00:00"),
                      today.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")};
}

QString StoredMessageText(const QByteArray& content)
{
    return MessageContentText(content);
}

int TTalkHistoryStore::Count(const THistoryScope& scope, QString* error) const
{
    EnsureContactIndex(m_db, m_connection);
    const TDbRows rows =
        m_db->Query(m_connection,
                    QStringLiteral("select count(*) as recordcount from 聊天记录 where ") + scope.Condition(),
                    scope.Params());
    if (!rows.ok || rows.isEmpty()) {
        if (error)
            *error = rows.error;
        return -1;
    }
    return rows.value(0, QStringLiteral("recordcount")).toInt();
}

std::vector<TDItem> TTalkHistoryStore::Rows(const THistoryScope& scope, int skip, int limit, bool* ok) const
{
    EnsureContactIndex(m_db, m_connection);
    QVariantList params = scope.Params();
    params << limit << qMax(0, skip);
    const TDbRows rows =
        m_db->Query(m_connection,
                    QStringLiteral("select ") + Columns + QStringLiteral(" from 聊天记录 where ") +
                        scope.Condition() + QStringLiteral(" order by ID desc limit ? offset ?"),
                    params);
    if (ok)
        *ok = rows.ok;
    std::vector<TDItem> items;
    if (!rows.ok)
        return items;
    items.reserve(rows.rows.size());
    for (const QVariantList& row : rows.rows)
        items.push_back(ItemOf(row));
    return items;
}

std::vector<TDItem> TTalkHistoryStore::PanePage(const THistoryScope& scope, int rows, int start,
                                                bool* ok) const
{
    const int count = THistoryPager::RowsOnPage(rows, start);
    if (count <= 0) {
        if (ok)
            *ok = true;
        return {};
    }
    std::vector<TDItem> items = Rows(scope, start - 1, count, ok);
    std::reverse(items.begin(), items.end());
    return items;
}

int TTalkHistoryStore::Clear(const THistoryScope& scope, QString* error) const
{
    if (scope.kind == THistoryScope::All) {
        if (error)
            *error = QStringLiteral("no contact chosen");
        return -1;
    }
    return m_db->ExecSQL(m_connection, QStringLiteral("delete from 聊天记录 where ") + scope.Condition(),
                         scope.Params(), error);
}

QString THistoryQuery::Statement(bool count) const
{
    QString sql = count ? QStringLiteral("select count(*) from 聊天记录 where ")
                        : QStringLiteral("select ") + Columns + QStringLiteral(" from 聊天记录 where ");
    sql += scope.Condition();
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
        if (StoredMessageText(item.Content).contains(query.text))
            result.found.push_back(std::move(item));
    }
    if (!cursor.ok()) {
        result.state = THistorySearchResult::Failed;
        result.error = cursor.error();
    }
    return result;
}
