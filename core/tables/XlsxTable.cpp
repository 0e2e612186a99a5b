// Excel 2007 workbooks (.xlsx): a zip package read with libzip, its XML parts with a stream
// reader. Every part is read within the unpacked-size bound whatever its header claims: the
// package may unpack to a few MB, then to at most a bounded multiple of its own size. Each
// part is decoded here (DecodeXml) and the stream reader reads that text, the one checked.
#include "core/WriteLog.h"
#include "core/XmlBounds.h"
#include "core/tables/TableReaders.h"
#include "core/tables/TableText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <zip.h>

namespace tables {

using namespace detail;

namespace {

class TPackage {
public:
    ~TPackage()
    {
        if (archive)
            zip_discard(archive);
    }
    bool Open(const QString& path, const TLimits& bounds, QString* error)
    {
        limits = bounds;
        const qint64 size = QFileInfo(path).size();
        if (size > limits.maxFileBytes) {
            SetError(error, FileTooLargeText(path, limits));
            return false;
        }
        constexpr qint64 kFreeUnpack = 16 << 20;
        unpackBound =
            std::min(limits.maxUnpackedBytes, kFreeUnpack + size * std::max(1, limits.maxUnpackRatio));
        int rc = 0;
        archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &rc);
        if (!archive)
            SetError(error, QStringLiteral("不是可以读取的Excel工作簿(zip %1)").arg(rc));
        return archive != nullptr;
    }
    // The part's text; nullopt when it is missing, passes the bounds or is refused.
    std::optional<QString> Part(const QString& name, QString* error)
    {
        refused = false;
        zip_file_t* file = zip_fopen(archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
        if (!file) {
            SetError(error, QStringLiteral("工作簿缺少%1").arg(name));
            return std::nullopt;
        }
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                zip_fclose(file);
                SetError(error, QStringLiteral("工作簿的部件%1已损坏").arg(name));
                return std::nullopt;
            }
            if (n == 0)
                break;
            unpacked += n;
            if (unpacked > unpackBound) {
                zip_fclose(file);
                refused = true;
                SetError(error, QStringLiteral("工作簿解压后超过%1字节").arg(unpackBound));
                return std::nullopt;
            }
            if (Cancelled(limits, error)) {
                zip_fclose(file);
                refused = true;
                return std::nullopt;
            }
            out.append(buffer, qsizetype(n));
        }
        zip_fclose(file);
        // The parser reads the text decoded here, the one the check read, never the bytes.
        QString why;
        std::optional<QString> text = DecodeXml(out, &why);
        if (!text) {
            refused = true;
            AppLog().Add(QStringLiteral("工作簿的部件%1不能读取: %2").arg(name, why));
            SetError(error, QStringLiteral("工作簿的部件%1格式不正确").arg(name));
        }
        return text;
    }

    zip_t* archive = nullptr;
    TLimits limits;
    qint64 unpackBound = 0;
    qint64 unpacked = 0;
    bool refused = false; // the last part asked for passed the bounds, was refused or cancelled
};

// A part's tokens, read from the text the package gave (the reader holds its own copy).
// The read stops at a cancel, looked at every few hundred tokens, so also inside one long
// element; an element's text is held only up to its bound, the rest is read and dropped.
class TPartReader {
public:
    // The text is dropped once the reader holds its copy: callers move it in.
    TPartReader(QString text, const TLimits& bounds) : xml(text), limits(bounds) {}
    // The next token; false at the end, at an error, or when the read was cancelled.
    bool Next()
    {
        if (cancelled || xml.atEnd() || xml.hasError())
            return false;
        if ((++tokens & 255) == 0 && Cancelled(limits, nullptr)) {
            cancelled = true;
            return false;
        }
        xml.readNext();
        return !xml.hasError();
    }
    // After an element's start: appends its text (that of its child elements too when
    // children) to out while out has fewer than max characters, and reads on to its end.
    void ElementText(QString& out, qsizetype max, bool children)
    {
        int depth = 0; // child elements open
        while (Next()) {
            if (xml.isStartElement()) {
                ++depth;
            } else if (xml.isEndElement()) {
                if (depth-- == 0)
                    return;
            } else if ((xml.isCharacters() || xml.isEntityReference()) && (children || depth == 0) &&
                       out.size() < max) {
                out += xml.text().left(max - out.size());
            }
        }
    }
    // False with the reason when the read was cancelled.
    bool Ended(QString* error) const
    {
        if (cancelled)
            SetError(error, CancelledText());
        return !cancelled;
    }

    QXmlStreamReader xml;

private:
    const TLimits& limits;
    quint64 tokens = 0;
    bool cancelled = false;
};

struct TSheetRef {
    QString name;
    QString part; // "xl/worksheets/sheet1.xml"
};

QString ResolveTarget(const QString& target)
{
    QString t = target;
    if (t.startsWith(u'/'))
        return t.mid(1);
    if (!t.startsWith(QStringLiteral("xl/")))
        t = QStringLiteral("xl/") + t;
    return t;
}

bool Sheets(TPackage& pkg, std::vector<TSheetRef>& sheets, QString* error)
{
    auto workbook = pkg.Part(QStringLiteral("xl/workbook.xml"), error);
    if (!workbook)
        return false;
    QHash<QString, QString> targets;
    if (auto rels = pkg.Part(QStringLiteral("xl/_rels/workbook.xml.rels"), nullptr)) {
        TPartReader part(std::move(*rels), pkg.limits);
        QXmlStreamReader& xml = part.xml;
        while (part.Next()) {
            if (xml.isStartElement() && xml.name() == u"Relationship")
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               ResolveTarget(xml.attributes().value(QLatin1String("Target")).toString()));
        }
        if (!part.Ended(error))
            return false;
    }
    TPartReader part(std::move(*workbook), pkg.limits);
    QXmlStreamReader& xml = part.xml;
    while (part.Next()) {
        if (xml.isStartElement() && xml.name() == u"sheet") {
            QString id;
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == u"id")
                    id = a.value().toString();
            TSheetRef s{xml.attributes().value(QLatin1String("name")).toString(), targets.value(id)};
            if (s.part.isEmpty())
                s.part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(sheets.size() + 1);
            sheets.push_back(s);
            if (sheets.size() > 4096)
                break;
        }
    }
    return part.Ended(error);
}

// The workbook's shared strings, within their bounds: false with the reason when there are
// more of them, or more text, than a table may hold.
bool SharedStrings(TPackage& pkg, const TLimits& limits, QStringList& out, QString* error)
{
    out.clear();
    QString partError;
    auto text = pkg.Part(QStringLiteral("xl/sharedStrings.xml"), &partError);
    if (!text) {
        if (!pkg.refused)
            return true; // a workbook without shared strings
        SetError(error, partError);
        return false;
    }
    TPartReader part(std::move(*text), limits);
    QXmlStreamReader& xml = part.xml;
    QString current;
    qint64 chars = 0;
    bool inItem = false, inPhonetic = false;
    while (part.Next()) {
        if (xml.isStartElement()) {
            if (xml.name() == u"si") {
                inItem = true;
                current.clear();
            } else if (xml.name() == u"rPh") {
                inPhonetic = true;
            } else if (xml.name() == u"t" && inItem && !inPhonetic) {
                part.ElementText(current, limits.maxCellChars, true);
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"si") {
                inItem = false;
                chars += current.size();
                if (out.size() >= limits.maxSharedStrings || chars > limits.maxSharedChars) {
                    SetError(error, QStringLiteral("工作簿的共享字符串超过%1个或%2个字符")
                                        .arg(limits.maxSharedStrings)
                                        .arg(limits.maxSharedChars));
                    return false;
                }
                if ((out.size() & 4095) == 0 && Cancelled(limits, error))
                    return false;
                out << current;
            } else if (xml.name() == u"rPh") {
                inPhonetic = false;
            }
        }
    }
    return part.Ended(error);
}

bool IsDateFormat(int id, const QString& code)
{
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return true;
    if (code.isEmpty())
        return false;
    // A custom format is a date when it has day, month or year parts outside quotes and brackets.
    bool quoted = false, bracket = false;
    for (const QChar c : code) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'[')
            bracket = true;
        else if (c == u']')
            bracket = false;
        else if (!quoted && !bracket && QStringLiteral("dmyDMY").contains(c))
            return true;
    }
    return false;
}

// For each cell style index: true when it shows a date.
std::vector<bool> DateStyles(TPackage& pkg)
{
    std::vector<bool> out;
    auto text = pkg.Part(QStringLiteral("xl/styles.xml"), nullptr);
    if (!text)
        return out;
    QHash<int, QString> formats;
    TPartReader part(std::move(*text), pkg.limits);
    QXmlStreamReader& xml = part.xml;
    bool inCellXfs = false;
    while (part.Next()) {
        if (xml.isStartElement()) {
            if (xml.name() == u"numFmt")
                formats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                               xml.attributes().value(QLatin1String("formatCode")).toString());
            else if (xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (xml.name() == u"xf" && inCellXfs && out.size() < 65536) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                out.push_back(IsDateFormat(id, formats.value(id)));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    return out;
}

// "BC12" -> column 54 (0-based), or -1.
int ColumnOf(QStringView ref)
{
    int col = 0, letters = 0;
    for (const QChar c : ref) {
        if (c >= u'A' && c <= u'Z') {
            col = col * 26 + (c.unicode() - u'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters ? col - 1 : -1;
}

bool ReadSheet(QString sheet, const QStringList& shared, const std::vector<bool>& dates, bool from1904,
               const TLimits& limits, TTable& out, QString* error)
{
    TPartReader part(std::move(sheet), limits);
    QXmlStreamReader& xml = part.xml;
    TCellCount count(limits);
    QStringList row;
    bool inRow = false;
    while (part.Next()) {
        if (xml.isStartElement() && xml.name() == u"row") {
            inRow = true;
            row.clear();
        } else if (xml.isEndElement() && xml.name() == u"row") {
            inRow = false;
            bool any = false;
            for (const QString& c : row)
                any = any || !c.isEmpty();
            if (any) {
                if (!count.AddRow(row.size(), error))
                    return false;
                out.rows.push_back(row);
            }
        } else if (xml.isStartElement() && xml.name() == u"c" && inRow) {
            const QXmlStreamAttributes a = xml.attributes();
            int col =
                a.hasAttribute(QLatin1String("r")) ? ColumnOf(a.value(QLatin1String("r"))) : int(row.size());
            if (col < 0)
                col = int(row.size());
            if (col >= limits.maxColumns) {
                SetError(error, TooManyColumnsText(limits));
                return false;
            }
            const QString type = a.value(QLatin1String("t")).toString();
            const int style = a.value(QLatin1String("s")).toInt();
            QString value, inline_;
            while (part.Next()) {
                if (xml.isEndElement() && xml.name() == u"c")
                    break;
                if (xml.isStartElement() && xml.name() == u"v") {
                    value.clear();
                    part.ElementText(value, limits.maxCellChars, false);
                } else if (xml.isStartElement() && xml.name() == u"t") {
                    part.ElementText(inline_, limits.maxCellChars, false);
                }
            }
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (ok && i >= 0 && i < shared.size())
                    text = shared[i];
            } else if (type == u"inlineStr") {
                text = inline_;
            } else if (type == u"b") {
                text = value == u"1" ? QStringLiteral("True") : QStringLiteral("False");
            } else if (type == u"str" || type == u"e") {
                text = value;
            } else if (!value.isEmpty()) {
                bool ok = false;
                const double d = value.toDouble(&ok);
                if (!ok)
                    text = value;
                else if (style >= 0 && size_t(style) < dates.size() && dates[size_t(style)])
                    text = DateText(d, from1904);
                else
                    text = NumberText(d);
            }
            while (row.size() < col)
                row << QString();
            if (row.size() == col)
                row << text;
            else
                row[col] = text;
        }
    }
    if (!part.Ended(error))
        return false;
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        SetError(error, QStringLiteral("工作表已损坏: %1").arg(xml.errorString()));
        return false;
    }
    for (int c = 0; c < count.Width(); ++c)
        out.columns << QStringLiteral("F%1").arg(c + 1);
    return Normalize(out, limits, error);
}

} // namespace

TKind TXlsxReader::Kind() const
{
    return TKind::Excel;
}

bool TXlsxReader::Accepts(const QString& path) const
{
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == u"xlsx" || ext == u"xlsm";
}

QString TXlsxReader::PreferredTable(const QString&) const
{
    return {};
}

bool TXlsxReader::TableNames(const QString& path, QStringList& names, QString* error)
{
    names.clear();
    TPackage pkg;
    std::vector<TSheetRef> sheets;
    if (!pkg.Open(path, limits, error) || !Sheets(pkg, sheets, error))
        return false;
    for (const TSheetRef& s : sheets)
        names << s.name + u'$';
    return true;
}

namespace {

// What every sheet of a workbook shares: read once per opening of the package.
struct TBookParts {
    bool from1904 = false;
    QStringList shared;
    std::vector<bool> dates;
};

bool BookParts(TPackage& pkg, const TLimits& limits, TBookParts& parts, QString* error)
{
    if (const auto wb = pkg.Part(QStringLiteral("xl/workbook.xml"), nullptr))
        parts.from1904 = wb->contains(u"date1904=\"1\"") || wb->contains(u"date1904=\"true\"");
    if (!SharedStrings(pkg, limits, parts.shared, error))
        return false;
    parts.dates = DateStyles(pkg);
    return true;
}

bool ReadSheetPart(TPackage& pkg, const TSheetRef& sheet, const TBookParts& parts, const TLimits& limits,
                   TTable& out, QString* error)
{
    out = {};
    auto text = pkg.Part(sheet.part, error);
    if (!text)
        return false;
    if (ReadSheet(std::move(*text), parts.shared, parts.dates, parts.from1904, limits, out, error))
        return true;
    out = {}; // no part of a refused table
    return false;
}

} // namespace

bool TXlsxReader::Read(const QString& path, const QString& table, TTable& out, QString* error)
{
    out = {};
    TPackage pkg;
    std::vector<TSheetRef> sheets;
    if (!pkg.Open(path, limits, error) || !Sheets(pkg, sheets, error))
        return false;
    const TSheetRef* sheet = nullptr;
    for (const TSheetRef& s : sheets)
        if (s.name.compare(table, Qt::CaseInsensitive) == 0 ||
            (s.name + u'$').compare(table, Qt::CaseInsensitive) == 0)
            sheet = &s;
    if (!sheet) {
        SetError(error, NoTableText(table));
        return false;
    }
    TBookParts parts;
    return BookParts(pkg, limits, parts, error) && ReadSheetPart(pkg, *sheet, parts, limits, out, error);
}

bool TXlsxReader::ReadEach(const QString& path, const std::function<bool(const QString&, TTable&)>& visit,
                           QString* error)
{
    TPackage pkg;
    std::vector<TSheetRef> sheets;
    TBookParts parts;
    if (!pkg.Open(path, limits, error) || !Sheets(pkg, sheets, error) ||
        !BookParts(pkg, limits, parts, error))
        return false;
    QSet<QString> read; // parts are found without regard to case
    qint64 cells = 0;
    for (const TSheetRef& sheet : sheets) {
        if (Cancelled(limits, error))
            return false;
        const QString part = sheet.part.toLower();
        if (read.contains(part))
            continue; // a sheet naming a part another sheet has given
        read.insert(part);
        TTable table;
        if (!ReadSheetPart(pkg, sheet, parts, limits, table, error) ||
            !WholeFits(cells, table, limits, error))
            return false;
        if (!visit(sheet.name + u'$', table))
            return false;
    }
    return true;
}

} // namespace tables
