#include "mainwindow/CustomerIndex.h"

#include "core/QvDb.h"
#include "core/WriteLog.h"
#include "mainwindow/QuickSearch.h"

#include <algorithm>
#include <cstring>

namespace {

// The length of valid UTF-8 text in UTF-16 code units, as QString counts it.
qsizetype utf16Length(const char* data, qsizetype size)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1; // four-byte sequences are surrogate pairs
    }
    return n;
}

// The stamp of what the calling thread's connection sees: data version (moves when another
// connection committed), changes made by the connection itself, and its temp-schema mark.
struct Stamp {
    qint64 version = -1;
    qint64 changes = -1;
    qint64 mark = -1;
};

Stamp readStamp(TQvDatabase& db, const QString& connection)
{
    Stamp s;
    TDbCursor counts = db.OpenCursor(
        connection, QStringLiteral("select data_version, total_changes() from pragma_data_version"));
    if (counts.next()) {
        s.version = counts.integer(0);
        s.changes = counts.integer(1);
    }
    TDbCursor mark = db.OpenCursor(connection, QStringLiteral("PRAGMA temp.user_version"));
    if (mark.next())
        s.mark = mark.integer(0);
    return s;
}

std::atomic<int> lastMark{0};

} // namespace

void TCustomerIndex::Column::Append(const char* data, qsizetype size)
{
    if (size > 0)
        bytes.append(data, size_t(size));
    starts.push_back(qsizetype(bytes.size()));
}

QString TCustomerIndex::Column::At(qsizetype row) const
{
    return QString::fromUtf8(Begin(row), Size(row));
}

qsizetype TCustomerIndex::Column::NextHolding(qsizetype from, QByteArrayView needle) const
{
    const qsizetype rows = qsizetype(starts.size()) - 1;
    if (needle.isEmpty())
        return std::min(from, rows);
    const char* base = bytes.data();
    while (from < rows) {
        const qsizetype begin = starts[from];
        const void* hit =
            memmem(base + begin, bytes.size() - size_t(begin), needle.data(), size_t(needle.size()));
        if (!hit)
            return rows;
        const qsizetype at = static_cast<const char*>(hit) - base;
        // The row whose value the hit begins in (rows without a value share their start).
        const qsizetype row =
            qsizetype(std::upper_bound(starts.begin() + from, starts.end(), at) - starts.begin()) - 1;
        if (at + needle.size() <= starts[row + 1])
            return row;
        from = row + 1; // the hit runs into the next value; later hits in this row would too
    }
    return rows;
}

void TCustomerIndex::Column::Reset()
{
    bytes.clear(); // the capacity stays for the next reading
    starts.resize(1);
}

void TCustomerIndex::Column::Repair()
{
    // Whole valid text whose values each begin a character holds valid values only.
    bool valid = QByteArrayView(bytes.data(), qsizetype(bytes.size())).isValidUtf8();
    for (size_t r = 0; valid && r + 1 < starts.size(); ++r)
        valid = starts[r] == starts[r + 1] || (static_cast<unsigned char>(bytes[starts[r]]) & 0xC0) != 0x80;
    if (valid)
        return;
    Column repaired;
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
        const QByteArrayView value(Begin(qsizetype(r)), Size(qsizetype(r)));
        const QByteArray text = value.isValidUtf8() ? value.toByteArray() : QString::fromUtf8(value).toUtf8();
        repaired.Append(text.constData(), text.size());
    }
    *this = std::move(repaired);
}

void TCustomerIndex::Clear()
{
    for (Column& c : m_columns)
        c.Reset();
    m_long.clear();
    m_rows = 0;
    m_loaded = false;
}

bool TCustomerIndex::Refresh(TQvDatabase& db, const QString& connection, const std::atomic<bool>& stop)
{
    Stamp stamp = readStamp(db, connection);
    if (m_loaded && stamp.mark > 0 && stamp.mark == m_mark && stamp.version == m_version &&
        stamp.changes == m_changes)
        return true;
    Clear();
    if (stamp.mark == 0) {
        // A connection this index has not read through yet: leave the mark on it.
        const int mark = ++lastMark;
        if (db.ExecSQL(connection, QStringLiteral("PRAGMA temp.user_version = %1").arg(mark)) >= 0)
            stamp.mark = mark;
    }
    TDbCursor rows =
        db.OpenCursor(connection, QStringLiteral("select 记录编号, 姓名, 手机, 电话, 单位 from 用户表"));
    if (!rows.ok()) {
        AppLog().Add(QStringLiteral("通讯录查询失败: ") + rows.error());
        return false;
    }
    while (rows.next()) {
        if ((m_rows & 1023) == 0 && stop.load(std::memory_order_relaxed)) {
            Clear();
            return false;
        }
        for (int f = 0; f < Fields; ++f) {
            const QByteArrayView value = rows.text(f);
            m_columns[f].Append(value.data(), value.size());
        }
        ++m_rows;
    }
    if (!rows.ok()) {
        AppLog().Add(QStringLiteral("通讯录查询失败: ") + rows.error());
        Clear();
        return false;
    }
    // Values that are no valid UTF-8 are kept as a QString reads them.
    for (Column& c : m_columns)
        c.Repair();
    m_long.resize(size_t(m_rows));
    for (qsizetype r = 0; r < m_rows; ++r) {
        const auto isLong = [&](Field f) {
            return utf16Length(m_columns[f].Begin(r), m_columns[f].Size(r)) > 8;
        };
        m_long[size_t(r)] = quint8((isLong(Mobile) ? LongMobile : 0) | (isLong(Phone) ? LongPhone : 0));
    }
    m_loaded = stamp.mark > 0 && stamp.version >= 0;
    m_mark = stamp.mark;
    m_version = stamp.version;
    m_changes = stamp.changes;
    return true;
}

bool TCustomerIndex::Match(const QString& text, QList<TSearchLine>& lines, int max,
                           const std::atomic<bool>& stop) const
{
    if (lines.size() >= max)
        return true;
    if (stop.load(std::memory_order_relaxed))
        return false;
    if (!text.isValidUtf16())
        return true; // half a surrogate pair is in no value the database gives
    const QByteArray needle = text.toUtf8();
    const QByteArrayView find(needle);
    const auto begins = [&](Field f, qsizetype row) {
        return m_columns[f].Size(row) >= find.size() &&
               std::memcmp(m_columns[f].Begin(row), find.data(), size_t(find.size())) == 0;
    };
    qsizetype nameNext = -1;
    qsizetype unitNext = -1;
    for (qsizetype row = 0; row < m_rows && lines.size() < max; ++row) {
        if ((row & 1023) == 0 && stop.load(std::memory_order_relaxed))
            return false;
        if (nameNext < row)
            nameNext = m_columns[Name].NextHolding(row, find);
        if (unitNext < row)
            unitNext = m_columns[Unit].NextHolding(row, find);
        const bool held = nameNext == row || unitNext == row;
        const bool mobile = held ? (m_long[row] & LongMobile) != 0 : begins(Mobile, row);
        const bool phone = held ? (m_long[row] & LongPhone) != 0 : begins(Phone, row);
        if (!mobile && !phone)
            continue;
        const QString name = m_columns[Name].At(row);
        const QString unit = m_columns[Unit].At(row);
        const QString id = m_columns[Id].At(row);
        if (mobile)
            lines.append({2, name, m_columns[Mobile].At(row), unit, id});
        if (phone && lines.size() < max)
            lines.append({2, name, m_columns[Phone].At(row), unit, id});
    }
    return true;
}
