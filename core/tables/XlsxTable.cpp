// Excel 2007 workbooks (.xlsx): a zip package read with libzip, its XML parts with a stream
// reader. Every part is read within the unpacked-size bound whatever its header claims: the
// package may unpack to a few MB, then to at most a bounded multiple of its own size. A part is
// never held whole: it is unpacked a piece at a time, each piece decoded and checked here
// (TXmlPieces) and the stream reader given that text, the one checked, as it asks for more.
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

class TPartStream;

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
    // The part to be read; null (error set) when the package has no such part.
    std::unique_ptr<TPartStream> Part(const QString& name, QString* error);

    zip_t* archive = nullptr;
    TLimits limits;
    qint64 unpackBound = 0;
    qint64 unpacked = 0;
};

// One part of a package as it is read: unpacked a piece at a time within the package's bound,
// each piece turned into the text the stream reader reads next. A cell's text is cut to its
// bound here, before the reader holds it, and so are the other runs of text and values.
class TPartStream {
public:
    TPartStream(TPackage& package, zip_file_t* file, const QString& name)
        : m_package(package), m_file(file), m_name(name),
          m_pieces({std::max<qsizetype>(package.limits.maxCellChars, kMinRunChars), xmlbounds::MaxDepth,
                    xmlbounds::MaxAttributes, kMaxTagChars})
    {
    }
    ~TPartStream() { zip_fclose(m_file); }
    TPartStream(const TPartStream&) = delete;
    TPartStream& operator=(const TPartStream&) = delete;

    enum class TFailure {
        None,
        Damaged, // the package's bytes of the part cannot be unpacked
        Refused, // past the unpacked bound, cancelled, or its text refused
    };
    // The text of the next piece of the part; empty at its end (Ended); nullopt when the part
    // cannot be read on (Failure, with Error).
    std::optional<QString> Next()
    {
        if (m_failure != TFailure::None)
            return std::nullopt;
        if (m_ended)
            return QString();
        const zip_int64_t n = zip_fread(m_file, m_buffer.data(), zip_uint64_t(m_buffer.size()));
        if (n < 0)
            return Fail(TFailure::Damaged, QStringLiteral("工作簿的部件%1已损坏").arg(m_name));
        QString why;
        if (n == 0) {
            m_ended = true;
            std::optional<QString> rest = m_pieces.End(&why);
            return rest ? rest : Refused(why);
        }
        m_package.unpacked += n;
        if (m_package.unpacked > m_package.unpackBound)
            return Fail(TFailure::Refused,
                        QStringLiteral("工作簿解压后超过%1字节").arg(m_package.unpackBound));
        if (QString cancelled; Cancelled(m_package.limits, &cancelled))
            return Fail(TFailure::Refused, cancelled);
        std::optional<QString> text = m_pieces.Add(QByteArrayView(m_buffer.constData(), n), &why);
        return text ? text : Refused(why);
    }
    bool Ended() const { return m_ended; }
    TFailure Failure() const { return m_failure; }
    const QString& Error() const { return m_error; }

private:
    // A tag of a part with everything the elements open at once hold in theirs (names,
    // attributes, namespaces) is far below this.
    static constexpr qsizetype kMaxTagChars = 1 << 20;
    // Runs are cut at the cell bound (the reader cuts a cell there anyway), never below this,
    // which the values in tags (relationships, names) are far below.
    static constexpr qsizetype kMinRunChars = 65536;

    std::optional<QString> Fail(TFailure failure, const QString& error)
    {
        m_failure = failure;
        m_error = error;
        return std::nullopt;
    }
    std::optional<QString> Refused(const QString& why)
    {
        AppLog().Add(QStringLiteral("工作簿的部件%1不能读取: %2").arg(m_name, why));
        return Fail(TFailure::Refused, QStringLiteral("工作簿的部件%1格式不正确").arg(m_name));
    }

    TPackage& m_package;
    zip_file_t* m_file;
    QString m_name;
    TXmlPieces m_pieces;
    QByteArray m_buffer = QByteArray(64 << 10, Qt::Uninitialized);
    bool m_ended = false;
    TFailure m_failure = TFailure::None;
    QString m_error;
};

std::unique_ptr<TPartStream> TPackage::Part(const QString& name, QString* error)
{
    zip_file_t* file = zip_fopen(archive, name.toUtf8().constData(), ZIP_FL_NOCASE);
    if (!file) {
        SetError(error, QStringLiteral("工作簿缺少%1").arg(name));
        return nullptr;
    }
    return std::make_unique<TPartStream>(*this, file, name);
}

// A part's tokens, read as the part is unpacked: the reader is given the next piece of text
// when it has read all it had. The read stops at a cancel, looked at every few hundred tokens
// (and at every piece), so also inside one long element; an element's text is held only up to
// its bound, the rest is read and dropped.
class TPartReader {
public:
    TPartReader(std::unique_ptr<TPartStream> part, const TLimits& bounds)
        : stream(std::move(part)), limits(bounds)
    {
    }
    // The next token; false at the end, at an error, when the part cannot be read on, or when
    // the read was cancelled.
    bool Next()
    {
        if (cancelled || stream->Failure() != TPartStream::TFailure::None)
            return false;
        if ((++tokens & 255) == 0 && Cancelled(limits, nullptr)) {
            cancelled = true;
            return false;
        }
        for (;;) {
            xml.readNext();
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || stream->Ended())
                return !xml.hasError();
            // All it was given is read: the next piece with text (the reader given nothing
            // would only read again what it holds of its token).
            std::optional<QString> piece;
            do {
                piece = stream->Next();
                if (!piece)
                    return false;
            } while (piece->isEmpty() && !stream->Ended());
            if (!primed && !piece->isEmpty()) {
                primed = true;
                Prime(*piece);
            }
            xml.addData(*piece);
        }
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
    // False with the reason when the read was cancelled or the part could not be read to its end.
    bool Ended(QString* error) const
    {
        if (cancelled) {
            SetError(error, CancelledText());
            return false;
        }
        if (stream->Failure() != TPartStream::TFailure::None) {
            SetError(error, stream->Error());
            return false;
        }
        return true;
    }
    bool WasCancelled() const { return cancelled; }
    TPartStream::TFailure Failure() const { return stream->Failure(); }

    std::unique_ptr<TPartStream> stream;
    QXmlStreamReader xml;

private:
    // The stream reader (Qt 6.4) gives its token buffer a new block of 256 characters for every
    // token until one token has needed more: a part of many small tokens (shared strings,
    // cells) costs an allocation per token, each a new block under the sanitizers, which hold
    // freed blocks back (a part of 1 MB took hundreds of MB and seconds there). A blank comment
    // longer than that before the document's first element, where the prolog lets one stand,
    // makes the buffer grow once. The readers pass comments by; nothing of the part is changed.
    static void Prime(QString& first)
    {
        static const QString blank = QStringLiteral("<!--") + QString(300, u' ') + QStringLiteral("-->");
        qsizetype at = first.startsWith(QChar(0xFEFF)) ? 1 : 0;   // after a byte order mark
        if (QStringView(first).sliced(at).startsWith(u"<?xml")) { // after the declaration
            const qsizetype end = first.indexOf(u"?>", at);
            if (end < 0)
                return; // one that runs on past the piece: the buffer grows as it would
            at = end + 2;
        }
        first.insert(at, blank);
    }

    const TLimits& limits;
    quint64 tokens = 0;
    bool cancelled = false;
    bool primed = false;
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

// The workbook's sheets, and whether its dates count from 1904.
bool Sheets(TPackage& pkg, std::vector<TSheetRef>& sheets, bool& from1904, QString* error)
{
    auto workbook = pkg.Part(QStringLiteral("xl/workbook.xml"), error);
    if (!workbook)
        return false;
    QHash<QString, QString> targets;
    if (auto rels = pkg.Part(QStringLiteral("xl/_rels/workbook.xml.rels"), nullptr)) {
        TPartReader part(std::move(rels), pkg.limits);
        QXmlStreamReader& xml = part.xml;
        while (part.Next()) {
            if (xml.isStartElement() && xml.name() == u"Relationship")
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               ResolveTarget(xml.attributes().value(QLatin1String("Target")).toString()));
        }
        if (part.WasCancelled())
            return part.Ended(error);
        if (part.Failure() != TPartStream::TFailure::None)
            targets.clear(); // relationships that cannot be read are none
    }
    TPartReader part(std::move(workbook), pkg.limits);
    QXmlStreamReader& xml = part.xml;
    from1904 = false;
    while (part.Next()) {
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"sheet") {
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
        } else if (xml.attributes().hasAttribute(QLatin1String("date1904"))) {
            const QStringView date1904 = xml.attributes().value(QLatin1String("date1904"));
            from1904 = date1904 == u"1" || date1904 == u"true";
        }
    }
    return part.Ended(error);
}

// What a read holds in memory, as counted against TLimits::maxHeldBytes: a row's list, a cell's
// place in it (padded to the widest row), and a text of its own (a cell that shows a shared
// string shares its text).
constexpr qint64 kRowBytes = 64, kCellBytes = 40; // a place, with the list's room to grow
qint64 TextBytes(const QString& text)
{
    return text.isEmpty() ? 0 : 32 + 2 * text.size();
}

// The workbook's shared strings, within their bounds: false with the reason when there are
// more of them, or more text, than a table may hold. held: what they hold.
bool SharedStrings(TPackage& pkg, const TLimits& limits, QStringList& out, qint64& held, QString* error)
{
    out.clear();
    held = 0;
    auto stream = pkg.Part(QStringLiteral("xl/sharedStrings.xml"), nullptr);
    if (!stream)
        return true; // a workbook without shared strings
    TPartReader part(std::move(stream), limits);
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
                held += kCellBytes + TextBytes(current);
                if (held > limits.maxHeldBytes) {
                    SetError(error, TableTooLargeText());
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
    if (!part.WasCancelled() && part.Failure() == TPartStream::TFailure::Damaged) {
        out.clear(); // shared strings that cannot be unpacked are none
        held = 0;
        return true;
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
    auto stream = pkg.Part(QStringLiteral("xl/styles.xml"), nullptr);
    if (!stream)
        return out;
    QHash<int, QString> formats;
    TPartReader part(std::move(stream), pkg.limits);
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
    if (part.Failure() != TPartStream::TFailure::None)
        out.clear(); // styles that cannot be read are none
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

// held: what the shared strings hold, to which the table's rows are added as they are read.
bool ReadSheet(std::unique_ptr<TPartStream> sheet, const QStringList& shared, const std::vector<bool>& dates,
               bool from1904, qint64 held, const TLimits& limits, TTable& out, QString* error)
{
    TPartReader part(std::move(sheet), limits);
    QXmlStreamReader& xml = part.xml;
    TCellCount count(limits);
    qint64 texts = 0; // what the cells' own texts hold
    QStringList row;
    bool inRow = false;
    while (part.Next()) {
        if (xml.isStartElement() && xml.name() == u"row") {
            inRow = true;
            row.clear();
        } else if (xml.isEndElement() && xml.name() == u"row") {
            inRow = false;
            bool any = false;
            for (const QString& c : std::as_const(row))
                any = any || !c.isEmpty();
            if (any) {
                if (!count.AddRow(row.size(), error))
                    return false;
                if (held + texts + count.Rows() * (kRowBytes + kCellBytes * count.Width()) >
                    limits.maxHeldBytes) {
                    SetError(error, TableTooLargeText());
                    return false;
                }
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
            if (type != u"s")
                texts += TextBytes(text);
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
    bool from1904 = false;
    if (!pkg.Open(path, limits, error) || !Sheets(pkg, sheets, from1904, error))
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
    qint64 sharedBytes = 0; // what shared holds
    std::vector<bool> dates;
};

// The parts after the workbook's own (which tells parts.from1904).
bool BookParts(TPackage& pkg, const TLimits& limits, TBookParts& parts, QString* error)
{
    if (!SharedStrings(pkg, limits, parts.shared, parts.sharedBytes, error))
        return false;
    parts.dates = DateStyles(pkg);
    return true;
}

bool ReadSheetPart(TPackage& pkg, const TSheetRef& sheet, const TBookParts& parts, const TLimits& limits,
                   TTable& out, QString* error)
{
    out = {};
    auto stream = pkg.Part(sheet.part, error);
    if (!stream)
        return false;
    if (ReadSheet(std::move(stream), parts.shared, parts.dates, parts.from1904, parts.sharedBytes, limits,
                  out, error))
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
    TBookParts parts;
    if (!pkg.Open(path, limits, error) || !Sheets(pkg, sheets, parts.from1904, error))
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
    return BookParts(pkg, limits, parts, error) && ReadSheetPart(pkg, *sheet, parts, limits, out, error);
}

bool TXlsxReader::ReadEach(const QString& path, const std::function<bool(const QString&, TTable&)>& visit,
                           QString* error)
{
    TPackage pkg;
    std::vector<TSheetRef> sheets;
    TBookParts parts;
    if (!pkg.Open(path, limits, error) || !Sheets(pkg, sheets, parts.from1904, error) ||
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
