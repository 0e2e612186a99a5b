/*
 * Reads, deletes and exports rows of the send, call and video-meeting log tables through the
 * shared database object and a named connection. DayRange turns two calendar days into the text
 * bounds that every load binds into its between clause. LoadCallLog and LoadVideoLog both run
 * through LoadLog, each with its own table and column list, while LoadSendLog adds an optional
 * message-kind filter and sums the counts as it reads. Time cells pass through TimeText so each
 * shows as at most 19 characters, and the delete and export queries build one bound placeholder
 * per id.
 */
#include "conversations/TalkLogs.h"

#include "core/QvDb.h"
#include "core/tables/Workbook.h"

#include <QDateTime>
#include <QFile>

namespace talklogs {
const char* const RangeRefusal = "起始时间不能大于结束时间.";
// Indexed by the position in the kind box: index 0 means no MsgType filter, so its code stays
// empty, and LoadSendLog reads codes only for indices 1 to 5.
const TSendKind SendKinds[6] = {{"全部", ""},       {"普通短信", "101"}, {"语音短信", "73"},
                                {"超长短信", "70"}, {"彩信", "75"},      {"传真", "72"}};

std::optional<TDayRange> DayRange(const QDate& from, const QDate& to, QString* refusal)
{
    // Both days become yyyy-MM-dd text, whose order as strings matches calendar order, so the
    // comparison below compares dates.
    const QString fromText = from.toString(QStringLiteral("yyyy-MM-dd"));
    const QString toText = to.toString(QStringLiteral("yyyy-MM-dd"));
    // An equal pair passes: the range then covers that one day.
    if (fromText > toText) {
        if (refusal)
            *refusal = QString::fromUtf8(RangeRefusal);
        return std::nullopt;
    }
    // The upper bound is midnight of the day after `to`, so a one-day range runs from that day's
    // 00:00:00 to the next day's 00:00:00, and between includes every time of that day as well as
    // rows stamped exactly at the next midnight.
    return TDayRange{fromText + QStringLiteral(" 00:00:00"),
                     to.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00")};
}
} // namespace talklogs

namespace {
QString TimeText(const QVariant& value)
{
    if (value.isNull())
        return {};
    // A QDateTime is formatted directly; any other value goes through its text form.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QString text = value.toString();
    // 19 is the length of "yyyy-MM-dd hh:mm:ss", so text with fractional seconds or a zone suffix
    // is cut back to that form.
    if (text.size() > 19)
        text.truncate(19);
    return text;
}

// For 3 ids this yields "?,?,?"; each id is then bound rather than written into the SQL text.
QString Placeholders(size_t n)
{
    QStringList marks;
    for (size_t i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

QVariantList IdParams(const std::vector<qint64>& ids)
{
    QVariantList params;
    for (qint64 id : ids)
        params << id;
    return params;
}
} // namespace

QString JoinIds(const std::vector<qint64>& ids)
{
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char(','));
}

QString TSendLog::TotalsText() const
{
    // The number total is success plus failure: 7 successes and 2 failures give "共发送号码:9
    // (成功:7/失败:2)".
    return QStringLiteral("合计信息: 共发送号码:%1 (成功:%2/失败:%3)  ")
        .arg(successSum + failureSum)
        .arg(successSum)
        .arg(failureSum);
}

TSendLog TTalkLogs::LoadSendLog(const talklogs::TDayRange& range, int kindIndex) const
{
    TSendLog log;
    QString sql = QStringLiteral("select * from 发送明细表 where sendtime between ? and ?");
    QVariantList params{range.from, range.to};
    // Index 0 and any index outside the table load every kind; index 2, for example, adds
    // MsgType='73'.
    if (kindIndex > 0 && kindIndex < 6) {
        sql += QStringLiteral(" and MsgType=?");
        params << QString::fromUtf8(talklogs::SendKinds[kindIndex].code);
    }
    // Highest ID first, which the list shows as newest first.
    sql += QStringLiteral(" order by ID desc");
    const TDbRows rows = m_db->Query(m_connection, sql, params);
    log.ok = rows.ok;
    log.error = rows.error;
    if (!rows.ok)
        return log;
    for (int i = 0; i < int(rows.rows.size()); ++i) {
        TMobileItem item;
        item.ID = rows.value(i, QStringLiteral("ID")).toLongLong();
        item.SendTime = TimeText(rows.value(i, QStringLiteral("sendtime")));
        item.Content = rows.value(i, QStringLiteral("content")).toString();
        item.SuccessCount = rows.value(i, QStringLiteral("SuccessMobileCount")).toInt();
        item.SuccessMobiles = rows.value(i, QStringLiteral("SuccessMobile")).toString();
        item.FailureCount = rows.value(i, QStringLiteral("FalureMobileCount")).toInt();
        item.FailureMobiles = rows.value(i, QStringLiteral("FalureMobile")).toString();
        // The sums run over every loaded row, so the totals always match the rows listed under the
        // current filter.
        log.successSum += item.SuccessCount;
        log.failureSum += item.FailureCount;
        log.items.push_back(std::move(item));
    }
    return log;
}

TLogRows TTalkLogs::LoadLog(const QString& table, const QStringList& columns,
                            const talklogs::TDayRange& range) const
{
    TLogRows result;
    // The range filters and orders on the 开始时间 column, which both the call and the video table
    // hold.
    const TDbRows rows =
        m_db->Query(m_connection,
                    QStringLiteral("select * from ") + table +
                        QStringLiteral(" where 开始时间 between ? and ? order by 开始时间 desc"),
                    {range.from, range.to});
    result.ok = rows.ok;
    result.error = rows.error;
    if (!rows.ok)
        return result;
    for (int i = 0; i < int(rows.rows.size()); ++i) {
        TLogRow row;
        row.ID = rows.value(i, QStringLiteral("ID")).toLongLong();
        // Cells follow the order of `columns`, so the caller's list decides the view's column
        // order.
        for (const QString& column : columns) {
            const QVariant value = rows.value(i, column);
            // Any column whose name ends in 时间 is treated as a time and shortened by TimeText;
            // other columns keep their text, and a null becomes an empty cell.
            if (column.endsWith(QStringLiteral("时间")))
                row.cells << TimeText(value);
            else if (value.isNull())
                row.cells << QString();
            else
                row.cells << value.toString();
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

TLogRows TTalkLogs::LoadCallLog(const talklogs::TDayRange& range) const
{
    return LoadLog(QStringLiteral("电话通话记录"),
                   {QStringLiteral("电话"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                    QStringLiteral("通话时长")},
                   range);
}

TLogRows TTalkLogs::LoadVideoLog(const talklogs::TDayRange& range) const
{
    return LoadLog(QStringLiteral("视频会议记录"),
                   {QStringLiteral("标题"), QStringLiteral("开始时间"), QStringLiteral("主持人")}, range);
}

int TTalkLogs::DeleteRows(const QString& table, const std::vector<qint64>& ids, QString* error) const
{
    // No ids: nothing runs and 0 rows are reported.
    if (ids.empty())
        return 0;
    return m_db->ExecSQL(m_connection,
                         QStringLiteral("delete from ") + table + QStringLiteral(" where ID in (") +
                             Placeholders(ids.size()) + QLatin1Char(')'),
                         IdParams(ids), error);
}

int TTalkLogs::ExportSendLog(const std::vector<qint64>& ids, const QString& fileName, QString* error) const
{
    // Every failure sets the error text when one is asked for and yields -1.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return -1;
    };
    if (ids.empty())
        return fail(QStringLiteral("no rows"));
    // An existing file is refused, never overwritten.
    if (QFile::exists(fileName))
        return fail(QStringLiteral("file exists"));
    // Only the given ids are read, in ID-descending order like the list, so the file's row order
    // matches the view.
    const TDbRows rows = m_db->Query(
        m_connection,
        QStringLiteral("select sendtime, SuccessMobileCount, SuccessMobile, FalureMobileCount, FalureMobile, "
                       "content from 发送明细表 where ID in (") +
            Placeholders(ids.size()) + QStringLiteral(") order by ID desc"),
        IdParams(ids));
    if (!rows.ok)
        return fail(rows.error);
    std::vector<QVariantList> lines;
    lines.reserve(rows.rows.size());
    // Columns are read by position in the select's order; the two counts go out as numbers, the
    // rest as text.
    for (const QVariantList& row : rows.rows)
        lines.push_back({TimeText(row.value(0)), row.value(1).toDouble(), row.value(2).toString(),
                         row.value(3).toDouble(), row.value(4).toString(), row.value(5).toString()});
    QString failure;
    if (!tables::WriteWorkbook(fileName,
                               {QStringLiteral("发送时间"), QStringLiteral("成功数"),
                                QStringLiteral("成功手机"), QStringLiteral("失败数"),
                                QStringLiteral("失败手机"), QStringLiteral("发送内容")},
                               lines, &failure))
        return fail(failure);
    // The count of rows found, which can be fewer than the ids given when some no longer exist.
    return int(rows.rows.size());
}
