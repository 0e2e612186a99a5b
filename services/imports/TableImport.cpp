#include "services/imports/TableImport.h"

#include "core/PhoneNumber.h"
#include "core/QvDb.h"
#include "services/imports/StandardImport.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory_resource>
#include <optional>
#include <unordered_set>

namespace {

const QStringList kDateColumns{QStringLiteral("生日"), QStringLiteral("加入时间"),
                               QStringLiteral("到期时间")};
const QString kSex = QStringLiteral("性别");
const QString kMobile = QStringLiteral("手机");
const QString kNote = QStringLiteral("备注");
// New customers without a birthday get this one (and only they), written with the row: the
// stored form of the date as the database's date functions give it.
const QString kBirthdayFill = QStringLiteral("1920-12-31 00:00:00");

QString StripApostrophe(QString s)
{
    s = s.trimmed();
    if (s.startsWith(u'\''))
        s.remove(0, 1);
    return s;
}

// 11 or 12 digits starting "1" or "0".
bool IsTableMobile(const QString& m)
{
    if (m.size() < 11 || m.size() > 12 || !(m.startsWith(u'1') || m.startsWith(u'0')))
        return false;
    return std::all_of(m.begin(), m.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The numbers met so far in a table. Those of up to 17 digits are kept as integers (with their
// length, so that leading zeros count), far cheaper to hash and compare than text.
class TNumbersMet {
public:
    explicit TNumbersMet(size_t expected) { m_digits.reserve(qsizetype(expected)); }
    // True when the number was not met before.
    bool Insert(const QString& number)
    {
        if (const std::optional<quint64> key = DigitsKey(number)) {
            const qsizetype before = m_digits.size();
            m_digits.insert(*key);
            return m_digits.size() != before;
        }
        const qsizetype before = m_text.size();
        m_text.insert(number);
        return m_text.size() != before;
    }

private:
    static std::optional<quint64> DigitsKey(const QString& number)
    {
        if (number.isEmpty() || number.size() > 17)
            return std::nullopt;
        quint64 value = 0;
        for (QChar c : number) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        return (quint64(number.size()) << 57) | value; // 10^17 < 2^57
    }

    QSet<quint64> m_digits;
    QSet<QString> m_text;
};

} // namespace

TTableImport::TTableImport(TQvDatabase& db, QString connection) : m_db(db), m_conn(std::move(connection)) {}

TImportResult TTableImport::Execute()
{
    tables::TTable table;
    QString error;
    if (!tables::ReadTable(SourceFile, Table, table, &error)) {
        TImportResult result;
        result.error = error;
        return result;
    }
    return Run(table);
}

TImportResult TTableImport::Run(const tables::TTable& input)
{
    TImportResult result;
    TImportWriter writer(m_db, m_conn);
    auto indexOf = [&](const QString& name) { return int(input.columns.indexOf(name)); };
    // The written columns: each paired target once, 备注 last (it gathers the unpaired columns).
    int groupColumn = -1, mobileColumn = -1, nameColumn = -1;
    QStringList targets;
    std::vector<int> sources;
    int noteSource = -1;
    for (const TColumnPair& p : Pairs) {
        const int s = indexOf(p.source);
        if (s < 0)
            continue;
        if (p.target == GroupTarget) {
            groupColumn = s;
            continue;
        }
        const QString column = writer.Column(p.target);
        if (column.isEmpty() || column == u"记录编号" || column == GroupTarget) {
            result.error = UnknownTarget.arg(p.target);
            return result;
        }
        if (column == kMobile)
            mobileColumn = s;
        if (column == u"姓名")
            nameColumn = s;
        if (column == kNote) {
            noteSource = s;
            continue;
        }
        if (!targets.contains(column)) {
            targets << column;
            sources.push_back(s);
        }
    }
    if (!targets.contains(QStringLiteral("生日"))) {
        // Written with the fill rather than left to the column's default (the moment of writing).
        targets << QStringLiteral("生日");
        sources.push_back(-1);
    }
    std::vector<int> unpaired;
    for (const QString& u : Unpaired)
        if (const int s = indexOf(u); s >= 0)
            unpaired.push_back(s);
    targets << kNote;

    auto cell = [](const QStringList* row, int c) {
        return c >= 0 && c < row->size() ? (*row)[c] : QString();
    };
    const QString fileGroup = QFileInfo(SourceFile).fileName();
    // What the report says of a repeated row: its number, name and group.
    auto repeatedRow = [&](const QStringList* row) {
        return TImportSkip{StripApostrophe(cell(row, mobileColumn)), cell(row, nameColumn).trimmed(),
                           groupColumn >= 0 ? cell(row, groupColumn).left(GroupNameChars) : fileGroup, 1,
                           importtext::Repeated};
    };

    // Repeated rows fall away (rows are compared cell by cell, without a copy). Equal rows have
    // equal numbers, so with a number column the number alone is hashed.
    std::vector<const QStringList*> rows;
    {
        struct TRowHash {
            int key;
            size_t operator()(const QStringList* row) const
            {
                return key >= 0 ? qHash(key < row->size() ? QStringView((*row)[key]) : QStringView())
                                : qHashRange(row->begin(), row->end());
            }
        };
        struct TRowEqual {
            bool operator()(const QStringList* a, const QStringList* b) const { return *a == *b; }
        };
        std::pmr::monotonic_buffer_resource nodes; // one row's node each, all released at once
        std::pmr::unordered_set<const QStringList*, TRowHash, TRowEqual> seen(
            input.rows.size(), TRowHash{mobileColumn}, TRowEqual(), &nodes);
        rows.reserve(input.rows.size());
        for (const QStringList& row : input.rows) {
            if (seen.insert(&row).second)
                rows.push_back(&row);
            else if (mobileColumn >= 0)
                result.Skip(repeatedRow(&row));
        }
    }
    result.total = int(input.rows.size());
    if (mobileColumn < 0 && input.rows.size() > rows.size())
        result.Skip({importtext::RepeatedCaption, QString(), QString(), int(input.rows.size() - rows.size()),
                     importtext::Repeated});
    // How each written column takes its cell, decided once for all rows.
    enum class TKind { Text, Mobile, Sex, Date, Birthday };
    std::vector<TKind> kinds;
    kinds.reserve(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const QString& t = targets[qsizetype(i)];
        kinds.push_back(t == kMobile               ? TKind::Mobile
                        : t == kSex                ? TKind::Sex
                        : t == u"生日"             ? TKind::Birthday
                        : kDateColumns.contains(t) ? TKind::Date
                                                   : TKind::Text);
    }
    auto valuesOf = [&](const QStringList* row, QVariantList& values) {
        for (size_t i = 0; i < sources.size(); ++i) {
            const QString v = cell(row, sources[i]).trimmed();
            switch (kinds[i]) {
            case TKind::Mobile:
                values << StripApostrophe(v);
                break;
            case TKind::Sex:
                values << (v == u"女" || v == u"1" ? 1 : 0);
                break;
            case TKind::Date:
            case TKind::Birthday: {
                const QString d = v.isEmpty() ? QString() : importrules::NormalizeDate(v);
                values << (d.isEmpty() ? (kinds[i] == TKind::Birthday ? QVariant(kBirthdayFill) : QVariant())
                                       : QVariant(d));
                break;
            }
            case TKind::Text:
                values << v;
            }
        }
        QString note = noteSource >= 0 ? cell(row, noteSource).trimmed() : QString();
        for (int u : unpaired)
            note += cell(row, u).trimmed();
        values << note;
    };
    // The rows of one group, made while they are written.
    auto rowsOf = [&](const std::vector<const QStringList*>& accepted, const QString& group) {
        TCustomerSource out;
        out.columns = targets;
        out.count = accepted.size();
        out.fill = [&](size_t i, QVariantList& values) { valuesOf(accepted[i], values); };
        out.label = [&, group](size_t i) {
            const QStringList* row = accepted[i];
            return TImportSkip{StripApostrophe(cell(row, mobileColumn)), cell(row, nameColumn), group, 1,
                               QString()};
        };
        return out;
    };

    if (mobileColumn < 0) {
        if (groupColumn >= 0) {
            result.error = NoMobilePair;
            return result;
        }
        // Without numbers only the new, empty group is made.
        int id = 0;
        writer.Commit(id, fileGroup, TCustomerBatch(), result);
        result.Skip({QString(), QString(), QString(), int(rows.size()), NoMobilePair});
        result.finished = true;
        return result;
    }

    QSet<QString> existing = writer.ExistingMobiles();
    // Whether a row's number may be written; in group mode a written number counts as stored.
    auto check = [&](const QStringList* row, const QString& mobile, const QString& group,
                     bool groupMode) -> bool {
        const bool valid = groupMode
                               ? (IsPhoneNumber(mobile) || IsFixedLineNumber(mobile)) && IsTableMobile(mobile)
                               : IsTableMobile(mobile);
        const QString name = cell(row, nameColumn).trimmed();
        if (!valid) {
            result.Skip({mobile, name, group, 1, importtext::BadNumber});
            return false;
        }
        if (existing.contains(mobile)) {
            result.Skip({mobile, name, group, 1, importtext::Existing});
            return false;
        }
        if (groupMode)
            existing.insert(mobile);
        return true;
    };

    if (groupColumn < 0) {
        std::vector<const QStringList*> accepted;
        accepted.reserve(rows.size());
        const QString& group = fileGroup;
        TNumbersMet seen(rows.size()); // every number met, written or not: a later row with one is repeated
        for (const QStringList* row : rows) {
            const QString mobile = StripApostrophe(cell(row, mobileColumn));
            if (!seen.Insert(mobile)) {
                result.Skip(repeatedRow(row));
                continue;
            }
            if (!check(row, mobile, group, false))
                continue;
            accepted.push_back(row);
        }
        int id = 0;
        writer.Commit(id, group, rowsOf(accepted, group), result);
        result.finished = true;
        return result;
    }

    // Group mode: rows by group name, each group written on its own.
    std::stable_sort(rows.begin(), rows.end(), [&](const QStringList* a, const QStringList* b) {
        return cell(a, groupColumn).left(GroupNameChars) < cell(b, groupColumn).left(GroupNameChars);
    });
    existing.reserve(existing.size() + qsizetype(rows.size()));
    size_t i = 0;
    while (i < rows.size()) {
        const QString group = cell(rows[i], groupColumn).left(GroupNameChars);
        std::vector<const QStringList*> accepted;
        for (; i < rows.size() && cell(rows[i], groupColumn).left(GroupNameChars) == group; ++i) {
            const QString mobile = StripApostrophe(cell(rows[i], mobileColumn));
            if (!check(rows[i], mobile, group, true))
                continue;
            accepted.push_back(rows[i]);
        }
        if (accepted.empty())
            continue;
        int id = writer.FindGroup(group);
        writer.Commit(id, group, rowsOf(accepted, group), result);
    }
    result.finished = true;
    return result;
}
