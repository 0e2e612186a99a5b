/*
 * Reads and changes the inbox table through bound statements. Every read starts from kBase, which
 * drops rows whose 状态 is 1, and appends the " and ..." text of a TInboxFilter whose Params follow
 * in placeholder order. PageFilter and QueryFilter build those filters; Load, UnreadCount,
 * MarkRead, Remove and Export run them on the account's log connection unless another was given.
 * Id lists become runs of "?" through IdList, so no value is ever spliced into SQL text.
 */
#include "services/sms/Inbox.h"

#include "core/QvDb.h"
#include "core/tables/Workbook.h"
#include "core/u_Utils.h"

#include <QFile>
#include <algorithm>

namespace {

// Column order here fixes the indexes 0 to 4 read in Load.
const QString kBase = QStringLiteral("select 时间, 编号, 内容, 阅读标志, 号码 from 收件表 where 状态<>1");

// Appends each id to params in the same order as its "?", so a list of three ids gives "?,?,?" and
// three bound values.
QString IdList(const std::vector<qint64>& ids, QVariantList& params)
{
    QString marks;
    for (qint64 id : ids) {
        marks += marks.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        params << id;
    }
    return marks;
}

} // namespace

std::optional<TInboxQuery> TInboxQuery::Parse(const QString& content, const QString& from, const QString& to,
                                              int state)
{
    const QString f = from.trimmed(), t = to.trimmed();
    // The text check and the parse are both required; the "yyyy-M-d" format also accepts months
    // and days without leading zeros.
    if (!IsValidDateText(f) || !IsValidDateText(t))
        return std::nullopt;
    TInboxQuery q;
    q.Content = content.trimmed();
    q.From = QDate::fromString(f, QStringLiteral("yyyy-M-d"));
    q.To = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
    if (!q.From.isValid() || !q.To.isValid())
        return std::nullopt;
    q.State = state;
    return q;
}

TInbox::TInbox(TQvDatabase* db, QString connection) : m_db(db), m_connection(std::move(connection)) {}

QString TInbox::connection() const
{
    // An empty connection name falls back to the database's log connection.
    return m_connection.isEmpty() && m_db ? m_db->LogConnection : m_connection;
}

TInboxFilter TInbox::PageFilter(TInboxPage page)
{
    switch (page) {
    case TInboxPage::Unread:
        return {QStringLiteral(" and 阅读标志=0"), {}};
    case TInboxPage::Read:
        return {QStringLiteral(" and 阅读标志=1"), {}};
    default:
        return {};
    }
}

TInboxFilter TInbox::QueryFilter(const TInboxQuery& q)
{
    TInboxFilter f;
    if (!q.Content.isEmpty()) {
        f.Sql += QStringLiteral(" and 内容 like ? escape '\\'");
        // The content is wrapped in "%" on both sides so it matches anywhere in 内容; the escape
        // clause names backslash as LIKE's escape character.
        f.Params << QStringLiteral("%") + LikeLiteral(q.Content) + QStringLiteral("%");
    }
    f.Sql += QStringLiteral(" and 时间>=? and 时间<=?");
    // Bounds are text compared against 时间 stored as "yyyy-MM-dd hh:mm:ss"; a one-day range runs
    // from that day's 00:00:00 to its 23:59:59, both included.
    f.Params << q.From.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")
             << q.To.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    // State 0 adds no read condition.
    if (q.State == 1)
        f.Sql += QStringLiteral(" and 阅读标志=0");
    else if (q.State == 2)
        f.Sql += QStringLiteral(" and 阅读标志=1");
    return f;
}

TInboxDay TInbox::DayOf(const QString& time, const QDate& today)
{
    // Relies on the zero-padded stored format: the first ten characters are the day, compared as
    // text with today and with yesterday.
    const QString day = time.left(10);
    if (day == today.toString(QStringLiteral("yyyy-MM-dd")))
        return TInboxDay::Today;
    if (day == today.addDays(-1).toString(QStringLiteral("yyyy-MM-dd")))
        return TInboxDay::Yesterday;
    return TInboxDay::Earlier;
}

std::vector<TInboxRow> TInbox::Load(const TInboxFilter& filter, bool* ok, int limit, int offset) const
{
    std::vector<TInboxRow> rows;
    // Set false first so every early return reports failure.
    if (ok)
        *ok = false;
    if (!m_db)
        return rows;
    // Id breaks ties between rows of the same time, so consecutive pages neither repeat nor skip
    // rows.
    QString sql = kBase + filter.Sql + QStringLiteral(" order by 时间 desc, 编号 desc");
    if (limit >= 0) {
        // A negative offset is clamped to 0; a negative limit adds no clause and returns every
        // row.
        sql += QStringLiteral(" limit %1 offset %2").arg(limit).arg(std::max(offset, 0));
        rows.reserve(size_t(limit));
    }
    TDbCursor cursor = m_db->OpenCursor(connection(), sql, filter.Params);
    while (cursor.next()) {
        TInboxRow r;
        r.Time = cursor.value(0).toString();
        r.Id = cursor.value(1).toLongLong();
        r.Content = cursor.value(2).toString();
        r.Read = cursor.value(3).toInt() != 0;
        r.Number = cursor.value(4).toString();
        rows.push_back(std::move(r));
    }
    if (ok)
        *ok = cursor.ok();
    return rows;
}

int TInbox::UnreadCount() const
{
    if (!m_db)
        return 0;
    const TDbRows r =
        m_db->Query(connection(), QStringLiteral("select count(*) from 收件表 where 状态<>1 and 阅读标志=0"));
    // A failed query and an empty result both give 0.
    return r.ok && !r.isEmpty() ? r.rows.front().value(0).toInt() : 0;
}

int TInbox::MarkRead(const std::vector<qint64>& ids) const
{
    // An empty id list returns 0 before any statement, as "in ()" would not be valid SQL.
    if (!m_db || ids.empty())
        return 0;
    QVariantList params;
    const QString marks = IdList(ids, params);
    return m_db->ExecSQL(
        connection(), QStringLiteral("update 收件表 set 阅读标志=1 where 编号 in (") + marks + u')', params);
}

int TInbox::Remove(const std::vector<qint64>& ids) const
{
    if (!m_db || ids.empty())
        return 0;
    QVariantList params;
    const QString marks = IdList(ids, params);
    return m_db->ExecSQL(connection(), QStringLiteral("delete from 收件表 where 编号 in (") + marks + u')',
                         params);
}

int TInbox::Export(const std::vector<qint64>& ids, const TInboxFilter& filter, const QString& fileName,
                   QString* error) const
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return -1;
    };
    if (!m_db || ids.empty())
        return fail(QStringLiteral("no rows"));
    QVariantList params;
    const QString marks = IdList(ids, params);
    // Id values come first because the "in (...)" placeholders precede filter.Sql in the
    // statement.
    params += filter.Params;
    const TDbRows rows =
        m_db->Query(connection(),
                    QStringLiteral("select 时间, 内容 from 收件表 where 状态<>1 and 编号 in (") + marks +
                        u')' + filter.Sql + QStringLiteral(" order by 时间 desc, 编号 desc"),
                    params);
    if (!rows.ok)
        return fail(rows.error);
    // The old file must be removed before writing; if it cannot be, nothing is written.
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        return fail(QStringLiteral("无法删除文件") + fileName);
    QString failure;
    if (!tables::WriteWorkbook(fileName, {QStringLiteral("时间"), QStringLiteral("内容")}, rows.rows,
                               &failure))
        return fail(failure);
    return int(rows.rows.size());
}
