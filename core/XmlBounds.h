#pragma once
// Limits for XML that arrives from outside (pushed lists, service answers, peers' folder
// descriptions, files the user opens). Readers check them before they build anything, so a
// hostile body is refused with a reason instead of exhausting the memory or the stack or
// holding the main thread for minutes.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

namespace xmlbounds {
constexpr int MaxDepth = 256;                    // elements open at once
constexpr qsizetype MaxChars = 32 * 1024 * 1024; // as large as a packet body may inflate
constexpr int MaxAttributes = 256;               // of one element: the parser compares each pair
} // namespace xmlbounds

// Empty when the text has at most maxChars characters, declares no document type of its own
// (XmlDtdViolation) and its elements nest at most maxDepth deep; otherwise why it is refused.
// The text is read by a streaming reader (no recursion) that stops at the first element past
// the limit; whether the text is well-formed is left to the caller's parser.
QString XmlBoundsViolation(const QString& text, int maxDepth = xmlbounds::MaxDepth,
                           qsizetype maxChars = xmlbounds::MaxChars);

// Empty when the text declares no document type with declarations of its own ("<!DOCTYPE r
// [ ... ]>"); otherwise why it is refused. Its entities are what turn megabytes into
// gigabytes once read: a few thousand characters referred to millions of times, each
// reference within every per-entity limit. Nothing that comes from outside needs them. The
// text is scanned as it stands (comments, CDATA sections and instructions skipped, nothing
// expanded), wherever the declaration stands: the reader takes one inside an element too.
// Readers that bound size and depth themselves call this one directly.
QString XmlDtdViolation(QStringView text);
// The text of XML that arrives as bytes (a part of a file), decoded here so that the check
// above and the parser read the same characters: the parser is given this text, never the
// bytes (a parser given bytes decodes them by whatever encoding their declaration names, in a
// reading no check here sees). Taken: UTF-8 (with or without its byte order mark), UTF-16
// with its mark, code page 936 where the declaration names it (GBK, GB2312 or CP936), and
// US-ASCII, ISO-8859-1, windows-1252 and GB18030 where the declaration names them, decoded by
// the decoder of that name a parser would use. Refused, with why (in English, for a log): any
// other encoding the declaration names, a mark the declaration contradicts, UTF-16 or UTF-32
// without a mark, bytes that are not valid in their encoding, a declaration that cannot be
// read, and text that declares a document type of its own. The declaration is read as XML
// reads it: any XML white space (blank, tab, CR, LF) around its '='.
std::optional<QString> DecodeXml(QByteArrayView bytes, QString* refused = nullptr);

// The same for XML that arrives in pieces (a part of a file as it is unpacked): each piece of
// bytes is decoded and checked as it comes, and the text given back is what the parser is
// given next (QXmlStreamReader::addData), so that no piece is ever held whole, neither as
// bytes nor as text. With bounds, the text is also kept to what a reader may hold: a run of
// character data or CDATA, a comment, an instruction or a quoted value longer than maxRun
// characters is cut to them (what is cut is neither read nor judged; the reader would have cut
// it itself), and a part is refused whose elements nest deeper than maxDepth, whose element
// has more than maxAttributes attributes, or whose tags of the elements open at once (the one
// being read included, with their quoted values as far as they are kept) have more than
// maxMarkup characters together: the parser holds these (names, namespaces) while the elements
// are open, and compares each attribute of an element with every other.
class TXmlPieces {
public:
    struct TBounds {
        qsizetype maxRun = -1; // -1: no bound
        int maxDepth = -1;
        int maxAttributes = -1;
        qsizetype maxMarkup = -1;
    };
    TXmlPieces(); // no bounds
    explicit TXmlPieces(const TBounds& bounds);
    ~TXmlPieces();
    TXmlPieces(const TXmlPieces&) = delete;
    TXmlPieces& operator=(const TXmlPieces&) = delete;
    // The text of the next bytes (empty while the bytes so far do not yet tell their encoding);
    // nullopt, with why in refused, once they are refused. Nothing more is taken after that.
    std::optional<QString> Add(QByteArrayView bytes, QString* refused = nullptr);
    // After the last piece: the text of what was still waiting; nullopt when the whole is
    // refused (bytes that end inside a character, or too short to tell their encoding).
    std::optional<QString> End(QString* refused = nullptr);

private:
    struct TState;
    std::unique_ptr<TState> d;
};
