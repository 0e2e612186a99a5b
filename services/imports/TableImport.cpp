#include "services/imports/TableImport.h"

#include "core/PhoneNumber.h"
#include "core/QvDb.h"
#include "services/imports/StandardImport.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>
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

    // Repeated rows fall away (rows are compared cell by cell, without a copy).
    std::vector<const QStringList*> rows;
    {
        struct TRowHash {
            size_t operator()(const QStringList* row) const { return qHashRange(row->begin(), row->end()); }
        };
        struct TRowEqual {
            bool operator()(const QStringList* a, const QStringList* b) const { return *a == *b; }
        };
        std::unordered_set<const QStringList*, TRowHash, TRowEqual> seen;
        seen.reserve(input.rows.size());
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
    auto valuesOf = [&](const QStringList* row) {
        QVariantList values;
        for (qsizetype i = 0; i < qsizetype(sources.size()); ++i) {
            const QString& t = targets[i];
            const QString v = cell(row, sources[size_t(i)]).trimmed();
            if (t == kMobile)
                values << StripApostrophe(v);
            else if (t == kSex)
                values << (v == u"女" || v == u"1" ? 1 : 0);
            else if (kDateColumns.contains(t)) {
                const QString d = importrules::NormalizeDate(v);
                values << (d.isEmpty() ? (t == u"生日" ? QVariant(kBirthdayFill) : QVariant()) : QVariant(d));
            } else
                values << v;
        }
        QString note = noteSource >= 0 ? cell(row, noteSource).trimmed() : QString();
        for (int u : unpaired)
            note += cell(row, u).trimmed();
        values << note;
        return values;
    };

    if (mobileColumn < 0) {
        if (groupColumn >= 0) {
            result.error = NoMobilePair;
            return result;
        }
        // Without numbers only the new, empty group is made.
        int id = 0;
        writer.Commit(id, fileGroup, {}, result);
        result.Skip({QString(), QString(), QString(), int(rows.size()), NoMobilePair});
        result.finished = true;
        return result;
    }

    QSet<QString> existing = writer.ExistingMobiles();
    auto check = [&](const QStringList* row, const QString& group, bool groupMode) -> bool {
        const QString mobile = StripApostrophe(cell(row, mobileColumn));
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
        existing.insert(mobile);
        return true;
    };

    if (groupColumn < 0) {
        TCustomerBatch batch;
        batch.columns = targets;
        batch.rows.reserve(rows.size());
        batch.labels.reserve(rows.size());
        const QString& group = fileGroup;
        QSet<QString> seen;
        for (const QStringList* row : rows) {
            const QString mobile = StripApostrophe(cell(row, mobileColumn));
            if (seen.contains(mobile)) {
                result.Skip(repeatedRow(row));
                continue;
            }
            seen.insert(mobile);
            if (!check(row, group, false))
                continue;
            batch.rows.push_back(valuesOf(row));
            batch.labels.push_back({mobile, cell(row, nameColumn), group, 1, QString()});
        }
        int id = 0;
        writer.Commit(id, group, batch, result);
        result.finished = true;
        return result;
    }

    // Group mode: rows by group name, each group written on its own.
    std::stable_sort(rows.begin(), rows.end(), [&](const QStringList* a, const QStringList* b) {
        return cell(a, groupColumn).left(GroupNameChars) < cell(b, groupColumn).left(GroupNameChars);
    });
    size_t i = 0;
    while (i < rows.size()) {
        const QString group = cell(rows[i], groupColumn).left(GroupNameChars);
        TCustomerBatch batch;
        batch.columns = targets;
        for (; i < rows.size() && cell(rows[i], groupColumn).left(GroupNameChars) == group; ++i) {
            if (!check(rows[i], group, true))
                continue;
            batch.rows.push_back(valuesOf(rows[i]));
            batch.labels.push_back({StripApostrophe(cell(rows[i], mobileColumn)), cell(rows[i], nameColumn),
                                    group, 1, QString()});
        }
        if (batch.rows.empty())
            continue;
        int id = writer.FindGroup(group);
        writer.Commit(id, group, batch, result);
    }
    result.finished = true;
    return result;
}
