/*
 * Builds the connection string and preselected table for each source kind, and keeps the wizard's
 * pairing state: every source column and target caption sits either in its free list or in exactly
 * one pair. SetTargets resets the targets and drops the pairs; SetSource puts paired targets back
 * and swaps in a new table's columns and preview rows. Pair and Unpair move one name from each
 * free list into a pair and back. AutoMatch builds on Pair, and AssignTo turns the pairs into
 * field names for the import.
 */
#include "services/imports/ImportPairing.h"

#include "core/PhoneNumber.h"
#include "core/QvFieldsAdmin.h"
#include "core/u_Utils.h"
#include "services/imports/TableImport.h"

#include <QFileInfo>

#include <algorithm>

QString TImportSourceKind::ConnectionString(int kind, const QString& path)
{
    const QFileInfo info(path);
    // Kinds 2, 4 and 6 open the folder as the data source, and the file then becomes a table
    // inside it. That is why those kinds pass this folder, with its trailing slash, instead of the
    // path.
    const QString folder = info.absolutePath() + u'/';
    switch (kind) {
    case 1:
        // Only the exact suffix "xls" takes the Jet Excel 8.0 string. The comparison is
        // case-sensitive, so "xlsx" or "XLS" falls through to the ACE 12.0 string.
        if (info.suffix() == u"xls")
            return QStringLiteral("Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1;Extended "
                                  "Properties=\"Excel 8.0;HDR=NO;IMEX=1\";")
                .arg(path);
        return QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=%1;Extended Properties=\"Excel "
                              "12.0;IMEX=1;HDR=NO\";Persist Security Info=False;")
            .arg(path);
    case 2:
        return QStringLiteral("Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1;Extended "
                              "Properties=\"Text;HDR=NO;Format=TabDelimited;\"")
            .arg(folder);
    case 3:
        return QStringLiteral("Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1;").arg(path);
    case 4:
        return QStringLiteral(
                   "Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1;Extended Properties=\"dBase 5.0;\"")
            .arg(folder);
    case 5:
        return QStringLiteral(
                   "Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1;Extended Properties=\"Html Import;\"")
            .arg(path);
    case 6:
        return QStringLiteral(
                   "Provider=Microsoft.Jet.Oledb.4.0;Data Source=%1;Extended Properties=\"Paradox 7.X;\"")
            .arg(folder);
    default:
        return {};
    }
}

QString TImportSourceKind::PreselectedTable(int kind, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // A text file's table is named after the file with every dot turned into '#'. For example,
    // "a.b.csv" gives "a#b#csv".
    if (kind == 2)
        return QString(name).replace(u'.', u'#');
    if (kind == 6)
        return name.chopped(std::min<qsizetype>(3, name.size()));
    return {};
}

void TImportPairing::SetTargets(const QStringList& captions)
{
    TargetFree = captions;
    // Group always comes after the given captions, so it is offered last.
    TargetFree << Group;
    Pairs.clear();
}

void TImportPairing::SetSource(const QStringList& columns, const std::vector<QStringList>& preview)
{
    // Paired targets return to the free list before the pairs go. Paired sources need no return,
    // because SourceFree is replaced below by the new columns.
    for (const TImportPair& p : Pairs)
        TargetFree << p.target;
    Pairs.clear();
    Columns = columns;
    Preview = preview;
    SourceFree = columns;
}

int TImportPairing::Pair(const QString& source, const QString& target)
{
    // A name already paired, or never offered, is refused. So each source and each target is in at
    // most one pair.
    if (!SourceFree.contains(source) || !TargetFree.contains(target))
        return -1;
    SourceFree.removeOne(source);
    TargetFree.removeOne(target);
    TImportPair p{Ok, source, target, QString()};
    const qsizetype c = Columns.indexOf(source);
    // The sample is the first preview row's cell, then ';' and the second row's cell. A row too
    // short for the column gives an empty part. For example, rows ["13800000000","Li"] and
    // ["x","Wang"] with source column 0 give "13800000000;x".
    if (c >= 0 && !Preview.empty()) {
        auto at = [&](size_t r) { return c < Preview[r].size() ? Preview[r][c] : QString(); };
        p.sample = at(0);
        if (Preview.size() >= 2) {
            p.sample += u';' + at(1);
            // The warning replaces "OK" only when two rows exist and neither sampled cell is a
            // phone number. A one-row preview never warns.
            if (target == Mobile && !IsPhoneNumber(at(0)) && !IsPhoneNumber(at(1)))
                p.caption = NotMobile;
        }
    }
    Pairs.push_back(p);
    // The index is the pair's position in Pairs. Unpair erases from the vector, so indexes of
    // later pairs shift down by one.
    return int(Pairs.size()) - 1;
}

void TImportPairing::Unpair(int index)
{
    if (index < 0 || index >= int(Pairs.size()))
        return;
    SourceFree << Pairs[size_t(index)].source;
    TargetFree << Pairs[size_t(index)].target;
    Pairs.erase(Pairs.begin() + index);
}

bool TImportPairing::AutoMatch(QString* message)
{
    if (Columns.isEmpty() || Preview.empty()) {
        if (message)
            *message = NoSample;
        return false;
    }
    // Columns a heading named after address-book columns pair with them by name.
    for (const QString& column : QStringList(SourceFree)) {
        const auto named = std::find_if(TargetFree.cbegin(), TargetFree.cend(), [&](const QString& target) {
            return target.compare(column.trimmed(), Qt::CaseInsensitive) == 0;
        });
        if (named != TargetFree.cend())
            Pair(column, QString(*named));
    }
    // Only the first three preview rows are scanned. Columns are scanned in order, so the leftmost
    // column with any matching cell wins, even if a later column matches in more rows.
    const size_t rows = std::min<size_t>(Preview.size(), 3);
    auto firstColumn = [&](auto&& test) -> QString {
        for (qsizetype c = 0; c < Columns.size(); ++c)
            for (size_t r = 0; r < rows; ++r)
                if (c < Preview[r].size() && test(Preview[r][c].trimmed()))
                    return Columns[c];
        return {};
    };
    const QString mobile = firstColumn([](const QString& v) { return IsPhoneNumber(v); });
    const QString name = firstColumn([](const QString& v) {
        QString n, rest;
        return SplitChineseName(v, n, rest);
    });
    // Pair refuses a column or target already taken, for example by the name matching above. So
    // name matches win, and one column found for both mobile and name ends up paired only with 手机.
    if (!mobile.isEmpty())
        Pair(mobile, Mobile);
    if (!name.isEmpty())
        Pair(name, Name);
    return true;
}

void TImportPairing::AssignTo(TTableImport& import, const TQvFieldsAdmin* fields) const
{
    import.Pairs.clear();
    for (const TImportPair& p : Pairs) {
        QString target = p.target;
        // With no catalogue the caption is kept as the target. Otherwise the first field whose
        // caption matches, ignoring letter case, gives its field name.
        for (int i = 0; fields && i < fields->Count(); ++i)
            if (fields->Items(i)->UI_Caption.compare(p.target, Qt::CaseInsensitive) == 0) {
                target = fields->Items(i)->FieldName;
                break;
            }
        import.Pairs.push_back({p.source, target});
    }
    import.Unpaired = SourceFree;
}
