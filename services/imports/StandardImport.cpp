/*
 * Runs the standard import in steps that share the staged rows (m_rows), the report and the two
 * counters. ReadRows turns a text file or workbook into raw rows, and Stage maps them into the
 * nineteen columns of Columns(). Validate then repairs dates and moves every row that must not be
 * written into the report. Commit writes what is left, group by group, and empties m_rows.
 * Validate must run between staging and Commit, because Commit writes m_rows as it finds it.
 */
#include "services/imports/StandardImport.h"

#include "core/PhoneNumber.h"
#include "core/QvDb.h"
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"
#include "core/tables/Tables.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// Indexes of the staged columns, in the same order as Columns(). Remind is staged but is not among
// the columns Commit writes.
enum Col {
    Mobile,
    Name,
    GroupName,
    Note,
    Email,
    Title,
    Other,
    Joined,
    Expires,
    Remind,
    Birthday,
    Fax,
    Phone,
    Qq,
    Address,
    Company,
    Postcode,
    Sex,
    Lunar,
    ColumnCount
};

constexpr int kCellLimit = 50; // staged values are cut to this, 备注 excepted
// A cell of a text file longer than this is replaced whole by kTooLong rather than cut.
constexpr int kTextCellLimit = 150;
const QString kTooLong = QStringLiteral("内容过长,被忽略.");

QString Trimmed(const QString& s)
{
    return s.trimmed();
}

// Text files: tab-separated, or ";" when the first line has no tab but semicolons.
bool LoadText(const QString& path, std::vector<QStringList>& rows, const std::atomic<bool>* cancel)
{
    QString error;
    tables::TLimits limits;
    limits.cancel = cancel;
    // Only the cancel flag is set here; the other read limits keep their defaults.
    const auto bytes = tables::detail::ReadBounded(path, limits, &error);
    if (!bytes)
        return false;
    const QString text = tables::detail::DecodeGuess(*bytes);
    const QString first = text.section(u'\n', 0, 0);
    const QChar sep = (first.split(u'\t').size() < 2 && first.split(u';').size() > 1) ? u';' : u'\t';
    tables::TTable t;
    if (!tables::ParseDelimited(text, sep, limits, t, &error))
        return false;
    for (QStringList& row : t.rows)
        for (QString& cell : row)
            if (cell.size() > kTextCellLimit)
                cell = kTooLong;
    rows = std::move(t.rows);
    if (rows.size() <= 1)
        return false;
    for (const QString& cell : rows.front()) {
        const QString v = cell.trimmed();
        if (v == u"手机" || v == u"号码" || IsPhoneNumber(v))
            return true;
    }
    return false;
}

} // namespace

namespace importrules {

bool IsImportableMobile(const QString& m)
{
    // Example: "13800138000" (11 digits, starts "1") passes, "010123456789" (12, starts "0")
    // passes, and "138001380001" (12, starts "1") fails.
    if (m.size() < 11 || m.size() > 12)
        return false;
    for (const QChar c : m)
        if (!c.isDigit() || c.unicode() > 0x7F)
            return false;
    if (m.startsWith(u'1'))
        return m.size() == 11;
    return m.startsWith(u'0');
}

QString NormalizeDate(const QString& input)
{
    QString text = input.trimmed();
    // A trailing dot is dropped first, so "2020.1.2." reads as a date.
    if (text.endsWith(u'.'))
        text.chop(1);
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{2}|\d{4})[-/.](\d{1,2})[-/.](\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    int year = m.captured(1).toInt();
    if (m.captured(1).size() == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, m.captured(2).toInt(), m.captured(3).toInt());
    // A day that does not exist, such as 2020-2-30, yields empty text.
    if (!date.isValid())
        return {};
    if (m.captured(4).isEmpty())
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    // Missing seconds capture as empty text, which toInt reads as 0.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!time.isValid())
        return {};
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("hh:mm:ss"));
}

} // namespace importrules

const QStringList& TStandardImport::Columns()
{
    // Stage matches header names against these regardless of case.
    static const QStringList columns{
        QStringLiteral("手机"),     QStringLiteral("姓名"),     QStringLiteral("组名"),
        QStringLiteral("备注"),     QStringLiteral("EMail"),    QStringLiteral("称呼"),
        QStringLiteral("other"),    QStringLiteral("加入时间"), QStringLiteral("到期时间"),
        QStringLiteral("生日提醒"), QStringLiteral("生日"),     QStringLiteral("传真"),
        QStringLiteral("电话"),     QStringLiteral("QQ"),       QStringLiteral("地址"),
        QStringLiteral("单位"),     QStringLiteral("邮编"),     QStringLiteral("性别"),
        QStringLiteral("农历生日")};
    return columns;
}

TStandardImport::TStandardImport(TQvDatabase& db, QString connection)
    : m_db(db), m_conn(std::move(connection))
{
}

bool TStandardImport::ReadRows(const QString& path, std::vector<QStringList>& rows, QString* boxMessage,
                               const std::atomic<bool>* cancel)
{
    rows.clear();
    // Any extension starting "xls" in any case (xls, xlsx) is read as a workbook. Workbook rows
    // are returned without the first-row check used for text files.
    if (!QFileInfo(path).suffix().toLower().startsWith(QStringLiteral("xls")))
        return LoadText(path, rows, cancel);
    // The rows of the sheet named Sheet1.
    QStringList sheets;
    tables::TTable t;
    QString error;
    // Only a table listed as sheet1$ (any case) is read; a workbook without one gives false.
    if (tables::GetTableNames(path, sheets, &error, cancel) &&
        sheets.contains(QStringLiteral("sheet1$"), Qt::CaseInsensitive) &&
        tables::ReadTable(path, QStringLiteral("sheet1$"), t, &error, cancel)) {
        rows = std::move(t.rows);
        return true;
    }
    // The reader's reason (a table too large, a damaged package) follows the request to check.
    if (boxMessage && !(cancel && *cancel))
        *boxMessage = error.isEmpty() ? BadWorkbook : BadWorkbook + u'\n' + error;
    return false;
}

bool TStandardImport::LoadRows(const std::vector<QStringList>& rows, QString* message)
{
    // Fewer than two rows give NoData, because a single row may be only the header.
    if (rows.size() <= 1 || !Stage(rows)) {
        if (message)
            *message = NoData;
        return false;
    }
    return true;
}

bool TStandardImport::Load(const QString& path, QString* message, QString* boxMessage)
{
    std::vector<QStringList> rows;
    if (!ReadRows(path, rows, boxMessage)) {
        if (message)
            *message = NoData;
        return false;
    }
    return LoadRows(rows, message);
}

// Everything from an earlier staging is dropped first, so Stage may be called again. m_copied
// counts data rows only, never the header.
bool TStandardImport::Stage(const std::vector<QStringList>& source)
{
    m_rows.clear();
    m_report.clear();
    m_copied = m_filtered = 0;
    if (source.empty())
        return false;
    const QStringList& columns = Columns();
    // mapping[k]: the source column of staged column k, -1 for none
    std::vector<int> mapping(ColumnCount, -1);
    const QStringList& first = source.front();
    const bool header = tables::IsHeadingRow(first);
    if (header) {
        for (int f = 0; f < int(first.size()); ++f) {
            const QString name = first[f].trimmed();
            if (name.isEmpty())
                continue;
            for (int k = 0; k < ColumnCount; ++k)
                if (columns[k].compare(name, Qt::CaseInsensitive) == 0) {
                    if (mapping[size_t(k)] < 0)
                        mapping[size_t(k)] = f;
                    break;
                }
        }
    } else {
        // Without a header, columns are taken by position, up to the first nineteen.
        for (int k = 0; k < ColumnCount && k < int(first.size()); ++k)
            mapping[size_t(k)] = k;
    }
    m_rows.reserve(source.size());
    for (size_t r = header ? 1 : 0; r < source.size(); ++r) {
        QStringList row;
        row.reserve(ColumnCount);
        for (int k = 0; k < ColumnCount; ++k) {
            const int f = mapping[size_t(k)];
            // A row shorter than the mapping yields empty cells.
            QString value = f >= 0 && f < source[r].size() ? Trimmed(source[r][f]) : QString();
            if (k != Note && value.size() > kCellLimit)
                value.truncate(kCellLimit);
            row << value;
        }
        m_rows.push_back(std::move(row));
        ++m_copied;
    }
    return true;
}

void TStandardImport::Validate()
{
    // Dates: repaired to yyyy-mm-dd; what is no date stays empty (the column's own default).
    for (QStringList& row : m_rows) {
        // A value that is no date becomes empty.
        for (int k : {Joined, Expires, Birthday})
            row[k] = importrules::NormalizeDate(row[k]);
        if (row[GroupName].isEmpty())
            row[GroupName] = importtext::NoGroupName;
    }
    std::vector<QStringList> kept;
    kept.reserve(m_rows.size());
    for (QStringList& row : m_rows) {
        if (importrules::IsImportableMobile(row[Mobile])) {
            kept.push_back(std::move(row));
            continue;
        }
        // Report order: bad numbers first, then numbers already stored, then repeats.
        m_report.push_back({row[Mobile], row[Name], row[GroupName], 1, importtext::BadNumber});
        ++m_filtered;
    }
    m_rows.swap(kept);
    kept.clear();
    // Reads the database, so Validate must run where the database may be used.
    const QSet<QString> existing = TImportWriter(m_db, m_conn).ExistingMobiles();
    QSet<QString> seen;
    std::vector<TImportSkip> repeated; // listed after the others, each with its number and name
    for (QStringList& row : m_rows) {
        if (existing.contains(row[Mobile])) {
            m_report.push_back({row[Mobile], row[Name], row[GroupName], 1, importtext::Existing});
            ++m_filtered;
        } else if (seen.contains(row[Mobile])) {
            repeated.push_back({row[Mobile], row[Name], row[GroupName], 1, importtext::Repeated});
        } else {
            seen.insert(row[Mobile]);
            kept.push_back(std::move(row));
        }
    }
    m_rows.swap(kept);
    m_filtered += int(repeated.size());
    m_report.insert(m_report.end(), repeated.begin(), repeated.end());
    // Each staged row ends up either kept or counted in m_filtered. Example: 10 staged, 2 bad, 1
    // stored and 1 repeated leave 6 kept and other = 0.
    const int other = m_copied - int(m_rows.size()) - m_filtered;
    if (other > 0)
        m_report.push_back({QString(), QString(), QString(), other, importtext::Other});
}

TImportResult TStandardImport::Commit()
{
    TImportResult result;
    result.total = m_copied;
    for (const TImportSkip& s : m_report)
        result.Skip(s);
    TImportWriter writer(m_db, m_conn);
    // Paired with sources by position: targets[i] takes staged column sources[i]. Neither
    // GroupName nor Remind is written as a value; the group goes with the batch.
    static const QStringList targets{
        QStringLiteral("手机"),  QStringLiteral("备注"),     QStringLiteral("生日"),
        QStringLiteral("姓名"),  QStringLiteral("加入时间"), QStringLiteral("到期时间"),
        QStringLiteral("Email"), QStringLiteral("称呼"),     QStringLiteral("Other"),
        QStringLiteral("传真"),  QStringLiteral("电话"),     QStringLiteral("QQ"),
        QStringLiteral("地址"),  QStringLiteral("单位"),     QStringLiteral("邮编"),
        QStringLiteral("性别"),  QStringLiteral("农历生日")};
    static const int sources[] = {Mobile, Note,  Birthday, Name,    Joined,  Expires,  Email, Title, Other,
                                  Fax,    Phone, Qq,       Address, Company, Postcode, Sex,   Lunar};
    // Groups in the order the file first names them.
    QStringList order;
    QHash<QString, std::vector<const QStringList*>> byGroup;
    // Pointers into m_rows stay valid until m_rows is cleared at the end.
    for (const QStringList& row : m_rows) {
        auto& list = byGroup[row[GroupName]];
        if (list.empty())
            order << row[GroupName];
        list.push_back(&row);
    }
    for (const QString& group : order) {
        TCustomerBatch batch;
        batch.columns = targets;
        for (const QStringList* row : byGroup.value(group)) {
            QVariantList values;
            values.reserve(targets.size());
            for (size_t i = 0; i < std::size(sources); ++i) {
                const int k = sources[i];
                const QString& v = (*row)[k];
                // 女 becomes 1 and anything else 0. Names are cut to 10 characters, and empty dates
                // become a null birthday or an empty value.
                if (k == Sex)
                    values << (v == u"女" ? 1 : 0);
                else if (k == Name)
                    values << v.left(10);
                else if (k == Birthday)
                    values << (v.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(v));
                else if (k == Joined || k == Expires)
                    values << (v.isEmpty() ? QVariant() : QVariant(v));
                else
                    values << v;
            }
            batch.rows.push_back(std::move(values));
            batch.labels.push_back({(*row)[Mobile], (*row)[Name], group, 1, QString()});
        }
        int id = writer.FindGroup(group);
        writer.Commit(id, group, batch, result);
    }
    // finished is set whatever each group's Commit gave. Clearing m_rows means a second Commit
    // writes nothing.
    result.finished = true;
    m_rows.clear();
    return result;
}
