#include "core/XmlBounds.h"

#include <QString>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>
#include <vector>

namespace {

QString DtdRefusal()
{
    return QStringLiteral("XML declares a document type of its own (entities are not accepted)");
}

bool IsXmlSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Reads XML text as it comes, piece by piece, the way a parser reads its markup: character data,
// tags and their quoted values, comments, CDATA sections, instructions and declarations. It
// refuses a document type with declarations of its own wherever one stands (the words in
// comments, CDATA, instructions and quoted values are no declaration), and within bounds (see
// TXmlPieces) it cuts what runs too long and refuses what nests or repeats too much. It hands on
// the text the parser is to read: the text it was given, less what was cut.
class TXmlCheck {
public:
    explicit TXmlCheck(const TXmlPieces::TBounds& bounds) : m_bounds(bounds) {}
    // Reads the next piece and appends what the parser is to read of it to out (when given);
    // false with why once the text is refused.
    bool Read(QStringView piece, QString* out, QString* refused)
    {
        if (m_refused)
            return false;
        m_piece = piece;
        m_out = out;
        m_span = -1;
        const qsizetype n = piece.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = piece[i].unicode();
            switch (m_in) {
            case TIn::Text:
                if (c == u'<') {
                    StartRun();
                    Pass(i);
                    m_in = TIn::Lt;
                    m_markup = 1;
                } else if (m_dropping) {
                    // What is cut runs to the next markup.
                    const qsizetype lt = piece.indexOf(u'<', i);
                    i = (lt < 0 ? n : lt) - 1;
                } else {
                    Keep(i, c, true);
                }
                break;
            case TIn::Lt:
                if (c == u'!') {
                    m_in = TIn::Bang;
                    m_bang.clear();
                } else if (c == u'?') {
                    m_in = TIn::Instruction;
                    StartRun();
                } else if (c == u'/') {
                    m_in = TIn::EndTag;
                } else {
                    m_in = TIn::StartTag;
                    m_attributes = 0;
                    m_last = 0;
                    --i; // read again as the tag's first character
                    break;
                }
                if (!Markup(i, refused))
                    return false;
                break;
            case TIn::Bang: {
                m_bang += QChar(c);
                const auto is = [&](QLatin1StringView word) { return word.startsWith(m_bang); };
                if (!is(QLatin1StringView("--")) && !is(QLatin1StringView("[CDATA[")) &&
                    !is(QLatin1StringView("DOCTYPE"))) {
                    // Another declaration, which the parser refuses where it stands.
                    m_in = TIn::Declaration;
                    m_doctype = false;
                    m_quote = 0;
                    --i;
                    break;
                }
                if (!Markup(i, refused))
                    return false;
                if (m_bang == QLatin1StringView("--")) {
                    m_in = TIn::Comment;
                    StartRun();
                } else if (m_bang == QLatin1StringView("[CDATA[")) {
                    m_in = TIn::CData;
                    StartRun();
                } else if (m_bang == QLatin1StringView("DOCTYPE")) {
                    m_in = TIn::Declaration;
                    m_doctype = true;
                    m_quote = 0;
                }
                break;
            }
            case TIn::Comment:
            case TIn::CData:
            case TIn::Instruction: {
                // Each ends at its own close, wherever what came before it was cut.
                const bool comment = m_in == TIn::Comment, cdata = m_in == TIn::CData;
                const bool closes = c == u'>' && (comment ? m_tail[0] == u'-' && m_tail[1] == u'-'
                                                  : cdata ? m_tail[0] == u']' && m_tail[1] == u']'
                                                          : m_tail[1] == u'?');
                if (closes) {
                    if (m_dropping) // a blank keeps a comment cut after a '-' well-formed
                        Insert(i, comment ? u" -->" : cdata ? u"]]>" : u"?>");
                    else
                        Pass(i);
                    m_in = TIn::Text;
                    StartRun();
                    break;
                }
                if (m_dropping && c != u'>') {
                    // What is cut runs to the next '>' that may close it: only the two
                    // characters before that one are looked at.
                    const qsizetype gt = piece.indexOf(u'>', i);
                    const qsizetype end = gt < 0 ? n : gt;
                    if (end - i >= 2)
                        m_tail[0] = piece[end - 2].unicode();
                    else
                        m_tail[0] = m_tail[1];
                    m_tail[1] = piece[end - 1].unicode();
                    i = end - 1;
                    break;
                }
                m_tail[0] = m_tail[1];
                m_tail[1] = c;
                if (!m_dropping)
                    Keep(i, c, false);
                break;
            }
            case TIn::Declaration:
            case TIn::StartTag:
            case TIn::EndTag:
                if (m_quote) {                       // inside a quoted value
                    if (c == m_quote || c == u'<') { // '<' never stands in one: the parser stops at it
                        if (c == m_quote)
                            m_quote = 0;
                        m_dropping = false;
                        if (!Markup(i, refused))
                            return false;
                    } else if (m_dropping) {
                        // What is cut runs to the quote that closes it (or a '<').
                        const qsizetype quote = piece.indexOf(QChar(m_quote), i), lt = piece.indexOf(u'<', i);
                        const qsizetype end =
                            quote < 0 ? (lt < 0 ? n : lt) : (lt < 0 ? quote : std::min(quote, lt));
                        i = end - 1;
                    } else if (Keep(i, c, m_in == TIn::StartTag) && !Markup(i, refused)) {
                        return false;
                    }
                    break;
                }
                if (!Markup(i, refused))
                    return false;
                if ((c == u'"' || c == u'\'') && m_in != TIn::EndTag) {
                    m_quote = c;
                    StartRun();
                } else if (c == u'[' && m_in == TIn::Declaration && m_doctype) {
                    return Refuse(refused, DtdRefusal());
                } else if (c == u'=' && m_in == TIn::StartTag && m_bounds.maxAttributes >= 0 &&
                           ++m_attributes > m_bounds.maxAttributes) {
                    return Refuse(refused, QStringLiteral("XML has an element with more than %1 attributes")
                                               .arg(m_bounds.maxAttributes));
                } else if (c == u'>') {
                    if (m_in == TIn::StartTag && m_last != u'/') {
                        if (m_bounds.maxDepth >= 0 && qsizetype(m_open.size()) >= m_bounds.maxDepth)
                            return Refuse(
                                refused,
                                QStringLiteral("XML nested deeper than %1 elements").arg(m_bounds.maxDepth));
                        m_open.push_back(m_markup);
                        m_held += m_markup;
                    } else if (m_in == TIn::EndTag && !m_open.empty()) {
                        m_held -= m_open.back();
                        m_open.pop_back();
                    }
                    m_in = TIn::Text;
                    StartRun();
                }
                if (!IsXmlSpace(c))
                    m_last = c;
                break;
            }
        }
        Flush(n);
        return true;
    }

private:
    enum class TIn { Text, Lt, Bang, Comment, CData, Instruction, Declaration, StartTag, EndTag };
    static constexpr int kMaxReference = 64; // characters of "&...;" kept whole where a run is cut

    // A new run of text or of a comment's, a section's, an instruction's or a value's content.
    void StartRun()
    {
        m_run = 0;
        m_dropping = false;
        m_reference = false;
        m_high = false;
        m_tail[0] = m_tail[1] = 0;
    }
    // The character at i of a run, kept while the run is within its bound. The bound counts
    // characters as the parser gives them at least: a reference ("&amp;", "&#x4E2D;") counts
    // one, a CR none (the parser turns CR LF into one LF), so a cut run still gives the reader
    // all it keeps. A reference and a surrogate pair are never split.
    // True when it was kept.
    bool Keep(qsizetype i, char16_t c, bool references)
    {
        if (m_reference) {
            Pass(i);
            if (c == u';' || ++m_referenceLength > kMaxReference)
                m_reference = false;
            return true;
        }
        if (m_bounds.maxRun >= 0 && m_run >= m_bounds.maxRun && !(QChar::isLowSurrogate(c) && m_high)) {
            Flush(i);
            m_dropping = true;
            return false;
        }
        Pass(i);
        m_high = QChar::isHighSurrogate(c);
        if (references && c == u'&') {
            m_reference = true;
            m_referenceLength = 0;
        }
        if (c != u'\r')
            ++m_run;
        return true;
    }
    // A character of a tag (of a quoted value in it as far as it is kept); false when the tags
    // of the elements open and the one being read pass their bound together.
    bool Markup(qsizetype i, QString* refused)
    {
        if (m_bounds.maxMarkup >= 0 && m_held + ++m_markup > m_bounds.maxMarkup)
            return Refuse(refused, QStringLiteral("XML has more than %1 characters of tags open at once")
                                       .arg(m_bounds.maxMarkup));
        Pass(i);
        return true;
    }
    // The character at i goes to the parser.
    void Pass(qsizetype i)
    {
        if (m_span < 0)
            m_span = i;
    }
    // The characters passed before i go to the parser.
    void Flush(qsizetype i)
    {
        if (m_span >= 0 && m_out)
            m_out->append(m_piece.sliced(m_span, i - m_span));
        m_span = -1;
    }
    // Text of its own goes to the parser before the character at i.
    void Insert(qsizetype i, QStringView text)
    {
        Flush(i);
        if (m_out)
            m_out->append(text);
    }
    bool Refuse(QString* refused, const QString& why)
    {
        m_refused = true;
        if (refused)
            *refused = why;
        return false;
    }

    TXmlPieces::TBounds m_bounds;
    QStringView m_piece;
    QString* m_out = nullptr;
    qsizetype m_span = -1; // where the characters passed and not yet appended begin
    TIn m_in = TIn::Text;
    QString m_bang;         // what follows "<!" until it tells what it opens
    bool m_doctype = false; // the declaration is a document type
    char16_t m_quote = 0;   // the quote a value in markup is open with
    char16_t m_last = 0;    // the last character of a tag other than white space
    char16_t m_tail[2] = {0, 0};
    qsizetype m_markup = 0;        // characters of the tag being read so far
    std::vector<qsizetype> m_open; // the characters of the tag of each element open
    qsizetype m_held = 0;          // their sum
    int m_attributes = 0;
    qsizetype m_run = 0;
    bool m_dropping = false; // the rest of the run is cut
    bool m_reference = false;
    int m_referenceLength = 0;
    bool m_high = false; // the last character kept opens a surrogate pair
    bool m_refused = false;
};

enum class TDeclared { Read, Unreadable, Incomplete };

// The encoding the XML declaration at the start of text names (empty when there is no
// declaration or it names none). Its parts are read as XML reads them: a name, '=' with any
// white space around it, and a quoted value. Incomplete when text ends inside the declaration
// and more may follow (whole: the text is all there is, and the declaration cannot be read).
// View is QStringView, or QLatin1StringView for bytes before they are decoded (a declaration
// is ASCII in every encoding taken here; any other byte in it makes it unreadable).
template <typename View> TDeclared DeclaredEncoding(View text, bool whole, QString& encoding)
{
    encoding.clear();
    const QLatin1StringView open("<?xml");
    const qsizetype n = text.size();
    if (!open.startsWith(text.sliced(0, std::min<qsizetype>(n, open.size()))))
        return TDeclared::Read;
    if (n < 6)
        return whole ? TDeclared::Read : TDeclared::Incomplete;
    if (!IsXmlSpace(text.at(5).unicode()))
        return TDeclared::Read;
    const TDeclared more = whole ? TDeclared::Unreadable : TDeclared::Incomplete;
    qsizetype i = 5;
    const auto skipSpace = [&] {
        while (i < n && IsXmlSpace(text.at(i).unicode()))
            ++i;
    };
    for (;;) {
        skipSpace();
        if (i + 1 >= n)
            return more;
        if (text.at(i) == u'?' && text.at(i + 1) == u'>')
            return TDeclared::Read;
        const qsizetype nameAt = i;
        while (i < n &&
               ((text.at(i) >= u'a' && text.at(i) <= u'z') || (text.at(i) >= u'A' && text.at(i) <= u'Z')))
            ++i;
        const View name = text.sliced(nameAt, i - nameAt);
        skipSpace();
        if (i >= n)
            return more;
        if (name.isEmpty() || text.at(i) != u'=')
            return TDeclared::Unreadable;
        ++i;
        skipSpace();
        if (i >= n)
            return more;
        if (text.at(i) != u'"' && text.at(i) != u'\'')
            return TDeclared::Unreadable;
        const qsizetype close = text.indexOf(text.at(i), i + 1);
        if (close < 0)
            return more;
        const View value = text.sliced(i + 1, close - i - 1);
        for (qsizetype k = 0; k < value.size(); ++k)
            if (value.at(k).unicode() < 0x20 || value.at(k).unicode() > 0x7E)
                return TDeclared::Unreadable;
        if (name == QLatin1StringView("encoding"))
            encoding = value.toString();
        i = close + 1;
    }
}

bool IsNamed(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name.compare(QLatin1StringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// True when bytes (the last three of a text in UTF-8) end inside a character.
bool EndsInsideUtf8(QByteArrayView bytes)
{
    qsizetype at = bytes.size();
    int following = 0; // continuation bytes at the end
    while (at > 0 && (uchar(bytes[at - 1]) & 0xC0) == 0x80) {
        --at;
        ++following;
    }
    if (at == 0)
        return false; // the character began before these (or the decoder has said what is wrong)
    const uchar lead = uchar(bytes[at - 1]);
    const int needs = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    return needs > following;
}

std::optional<QString> Refuse(QString* refused, const QString& why)
{
    if (refused)
        *refused = why;
    return std::nullopt;
}

} // namespace

struct TXmlPieces::TState {
    explicit TState(const TBounds& bounds) : check(bounds) {}
    enum class TKind { Utf8, Utf16, Lenient, Strict };
    // How many bytes are looked at for a declaration at most; one that has not ended by then
    // cannot be read.
    static constexpr qsizetype kMaxHead = 64 << 10;

    TXmlCheck check;
    QByteArray head; // bytes before their encoding is known
    std::optional<QStringDecoder> decoder;
    TKind kind = TKind::Utf8;
    QString encodingName; // for the reasons
    QByteArray last;      // UTF-8: the last bytes decoded, to tell a character cut at the end
    qint64 decoded = 0;   // bytes decoded (UTF-16: an odd count ends inside a unit)
    bool refused = false;

    std::optional<QString> Refused(QString* why, const QString& text)
    {
        refused = true;
        return Refuse(why, text);
    }

    // Chooses the decoder from the mark and the declaration of head; the offset where the
    // text after the mark begins, -1 while more bytes are needed, nullopt when refused.
    std::optional<qsizetype> Choose(bool whole, QString* why)
    {
        const QByteArrayView bytes(head);
        const bool more = !whole && bytes.size() < kMaxHead;
        // What is returned while the declaration is not read: -1 for more bytes, or refused.
        const auto notRead = [&](TDeclared declared) -> std::optional<qsizetype> {
            if (declared == TDeclared::Incomplete)
                return -1;
            Refused(why, QStringLiteral("the XML declaration cannot be read"));
            return std::nullopt;
        };
        const auto notTaken = [&](const QString& encoding) {
            Refused(why, QStringLiteral("the XML encoding %1 is not accepted").arg(encoding));
            return std::optional<qsizetype>();
        };
        if (bytes.size() < 4 && more)
            return -1;
        if (bytes.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)) ||
            bytes.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
            return notTaken(QStringLiteral("UTF-32"));
        for (const auto& [mark, encoding] :
             {std::pair{QByteArrayView("\xFF\xFE"), QStringConverter::Utf16LE},
              std::pair{QByteArrayView("\xFE\xFF"), QStringConverter::Utf16BE}}) {
            if (!bytes.startsWith(mark))
                continue;
            const QByteArrayView after = bytes.sliced(2);
            const QString start = QStringDecoder(encoding).decode(after.first(after.size() & ~qsizetype(1)));
            QString named;
            if (const TDeclared declared = DeclaredEncoding(QStringView(start), !more, named);
                declared != TDeclared::Read)
                return notRead(declared);
            if (!named.isEmpty() && !IsNamed(named, {"UTF-16", "UTF-16LE", "UTF-16BE"}))
                return notTaken(named);
            decoder.emplace(encoding);
            kind = TKind::Utf16;
            encodingName = QStringLiteral("UTF-16");
            return 2;
        }
        const bool utf8Mark = bytes.startsWith(QByteArrayView("\xEF\xBB\xBF"));
        const QByteArrayView body = utf8Mark ? bytes.sliced(3) : bytes;
        if (body.size() < 4 && more)
            return -1;
        // Without a mark the markup must be ASCII: a NUL among the first characters is UTF-16 or
        // UTF-32, which XML marks.
        if (body.first(std::min<qsizetype>(body.size(), 4)).contains('\0'))
            return notTaken(QStringLiteral("UTF-16 or UTF-32 without a byte order mark"));
        QString named;
        if (const TDeclared declared =
                DeclaredEncoding(QLatin1StringView(body.data(), body.size()), !more, named);
            declared != TDeclared::Read)
            return notRead(declared);
        const qsizetype start = utf8Mark ? 3 : 0;
        if (named.isEmpty() || IsNamed(named, {"UTF-8", "UTF8"})) {
            decoder.emplace(QStringConverter::Utf8);
            kind = TKind::Utf8;
            encodingName = QStringLiteral("UTF-8");
            return start;
        }
        if (utf8Mark)
            return notTaken(named);
        // Code page 936 as the program reads it everywhere; the others by the decoder of the
        // name declared, the one a parser given the bytes would use, and as strictly.
        if (IsNamed(named, {"GBK", "GB2312", "CP936"})) {
            decoder.emplace("GBK");
            kind = TKind::Lenient;
        } else if (IsNamed(named, {"US-ASCII", "ISO-8859-1", "windows-1252", "GB18030"})) {
            decoder.emplace(named.toLatin1().constData());
            kind = TKind::Strict;
        } else {
            return notTaken(named);
        }
        if (!decoder->isValid())
            return notTaken(named);
        encodingName = named;
        return start;
    }

    // The text of head once it tells its encoding (empty while more bytes are needed; whole:
    // head is all there is), nullopt when refused.
    std::optional<QString> Begin(bool whole, QString* why)
    {
        const std::optional<qsizetype> start = Choose(whole, why);
        if (!start)
            return std::nullopt;
        if (*start < 0)
            return QString();
        const QByteArray bytes = std::exchange(head, QByteArray());
        return Text(QByteArrayView(bytes).sliced(*start), why);
    }

    // The text of bytes in the chosen encoding, checked.
    std::optional<QString> Text(QByteArrayView bytes, QString* why)
    {
        const QString text = decoder->decode(bytes);
        if (decoder->hasError() && kind != TKind::Lenient)
            return Refused(why, QStringLiteral("the XML is not valid %1").arg(encodingName));
        decoded += bytes.size();
        if (kind == TKind::Utf8)
            last = last.append(bytes.last(std::min<qsizetype>(bytes.size(), 3))).right(3);
        QString out;
        if (!check.Read(QStringView(text), &out, why)) {
            refused = true;
            return std::nullopt;
        }
        return out;
    }
};

TXmlPieces::TXmlPieces() : TXmlPieces(TBounds()) {}

TXmlPieces::TXmlPieces(const TBounds& bounds) : d(std::make_unique<TState>(bounds)) {}

TXmlPieces::~TXmlPieces() = default;

std::optional<QString> TXmlPieces::Add(QByteArrayView bytes, QString* refused)
{
    if (d->refused)
        return Refuse(refused, QStringLiteral("the XML was refused before"));
    if (d->decoder)
        return d->Text(bytes, refused);
    d->head.append(bytes);
    return d->Begin(false, refused);
}

std::optional<QString> TXmlPieces::End(QString* refused)
{
    if (d->refused)
        return Refuse(refused, QStringLiteral("the XML was refused before"));
    QString out;
    if (!d->decoder) {
        std::optional<QString> text = d->Begin(true, refused);
        if (!text)
            return std::nullopt;
        out = std::move(*text);
    }
    if ((d->kind == TState::TKind::Utf8 && EndsInsideUtf8(d->last)) ||
        (d->kind == TState::TKind::Utf16 && d->decoded % 2 != 0))
        return d->Refused(refused, QStringLiteral("the XML is not valid %1").arg(d->encodingName));
    return out;
}

QString XmlDtdViolation(QStringView text)
{
    TXmlCheck check{TXmlPieces::TBounds()};
    QString why;
    return check.Read(text, nullptr, &why) ? QString() : why;
}

std::optional<QString> DecodeXml(QByteArrayView bytes, QString* refused)
{
    TXmlPieces pieces;
    std::optional<QString> text = pieces.Add(bytes, refused);
    if (!text)
        return std::nullopt;
    const std::optional<QString> rest = pieces.End(refused);
    if (!rest)
        return std::nullopt;
    text->append(*rest); // one of the two is empty: nothing is copied
    return text;
}

QString XmlBoundsViolation(const QString& text, int maxDepth, qsizetype maxChars)
{
    if (text.size() > maxChars)
        return QStringLiteral("XML of %1 characters exceeds the limit of %2").arg(text.size()).arg(maxChars);
    if (QString refused = XmlDtdViolation(QStringView(text)); !refused.isEmpty())
        return refused;
    QXmlStreamReader xml(text);
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return QStringLiteral("XML nested deeper than %1 elements (line %2)")
                    .arg(maxDepth)
                    .arg(xml.lineNumber());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return {};
}
