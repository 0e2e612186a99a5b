/*
 * Parses RTF bytes in a single pass into a MessageContent, with limits on input size, group depth,
 * text length and picture size. Reader walks the input byte by byte and keeps a stack of group
 * states, each holding a destination and character formatting; each '{' copies the top state and
 * each '}' drops it. Text bytes are decoded as GBK, gathered into a pending run and merged into
 * runs of equal TextStyle within paragraphs; the font and colour tables feed those styles.
 * Pictures come from \pict groups, preferring the bytes stored in the project's object data over
 * the blip data. Reading stops when the document group closes.
 */
#include "conversations/RtfReader.h"

#include "platform/Gbk.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Says where the characters of a group go. Each group's State holds one, set by its destination
// word and inherited by its subgroups.
enum class Destination {
    Text, // shown text
    Skip, // read and dropped
    FontTable,
    FontEntry,
    ColourTable,
    Picture,
    ObjectData, // the project's {\*\tavimoobj ...} inside a picture
    Object,     // \object: only its \result shows
    // FieldInst is not Text, so its characters are dropped, but unlike Skip its control words such
    // as \pict, \fldrslt or \fonttbl are still acted on.
    FieldInst,
};

// The control words the reader acts on. Destinations it drops share one value, so do the
// picture kinds it cannot show and the words that stand for one character.
enum class Word {
    Other, // names nothing the reader keeps
    Skipped,
    Symbol,
    OtherBlip,
    Tavimoobj,
    Tavimouser,
    Shppict,
    Fldinst,
    Fldrslt,
    Bin,
    Pngblip,
    Jpegblip,
    Dibitmap,
    Picw,
    Pich,
    Picwgoal,
    Pichgoal,
    Fonttbl,
    Colortbl,
    F,
    Red,
    Green,
    Blue,
    Pict,
    Object,
    Result,
    Par,
    Pard,
    Li,
    Plain,
    Fs,
    Cf,
    B,
    I,
    Ul,
    Ulnone,
    Strike,
    V,
    Uc,
    U,
};

struct WordEntry {
    std::string_view name;
    Word word;
    char16_t symbol = 0; // the character of a Word::Symbol
};

// WordOf finds entries through a hash map built from this table, so the order does not matter to
// lookup. A Symbol entry carries the character that is appended for it.
constexpr WordEntry Words[] = {
    {"annotation", Word::Skipped},
    {"b", Word::B},
    {"bin", Word::Bin},
    {"blue", Word::Blue},
    {"bullet", Word::Symbol, 0x2022},
    {"cf", Word::Cf},
    {"colortbl", Word::Colortbl},
    {"dibitmap", Word::Dibitmap},
    {"emdash", Word::Symbol, 0x2014},
    {"emfblip", Word::OtherBlip},
    {"endash", Word::Symbol, 0x2013},
    {"f", Word::F},
    {"fldinst", Word::Fldinst},
    {"fldrslt", Word::Fldrslt},
    {"fonttbl", Word::Fonttbl},
    {"footer", Word::Skipped},
    {"footerl", Word::Skipped},
    {"footerr", Word::Skipped},
    {"footnote", Word::Skipped},
    {"fs", Word::Fs},
    {"green", Word::Green},
    {"header", Word::Skipped},
    {"headerl", Word::Skipped},
    {"headerr", Word::Skipped},
    {"i", Word::I},
    {"info", Word::Skipped},
    {"jpegblip", Word::Jpegblip},
    {"ldblquote", Word::Symbol, 0x201c},
    {"li", Word::Li},
    {"line", Word::Symbol, QChar::LineSeparator},
    {"listoverridetable", Word::Skipped},
    {"listtable", Word::Skipped},
    {"lquote", Word::Symbol, 0x2018},
    {"macpict", Word::OtherBlip},
    {"nonshppict", Word::Skipped},
    {"objclass", Word::Skipped},
    {"objdata", Word::Skipped},
    {"object", Word::Object},
    {"par", Word::Par},
    {"pard", Word::Pard},
    {"pich", Word::Pich},
    {"pichgoal", Word::Pichgoal},
    {"pict", Word::Pict},
    {"picw", Word::Picw},
    {"picwgoal", Word::Picwgoal},
    {"plain", Word::Plain},
    {"pmmetafile", Word::OtherBlip},
    {"pngblip", Word::Pngblip},
    {"pntext", Word::Skipped},
    {"rdblquote", Word::Symbol, 0x201d},
    {"red", Word::Red},
    {"result", Word::Result},
    {"rquote", Word::Symbol, 0x2019},
    {"rsidtbl", Word::Skipped},
    {"shppict", Word::Shppict},
    {"strike", Word::Strike},
    {"stylesheet", Word::Skipped},
    {"tab", Word::Symbol, u'\t'},
    {"tavimoobj", Word::Tavimoobj},
    {"tavimouser", Word::Tavimouser},
    {"tc", Word::Skipped},
    {"txe", Word::Skipped},
    {"u", Word::U},
    {"uc", Word::Uc},
    {"ul", Word::Ul},
    {"ulnone", Word::Ulnone},
    {"v", Word::V},
    {"wbitmap", Word::OtherBlip},
    {"wmetafile", Word::OtherBlip},
    {"xe", Word::Skipped},
};

// The map is built once, on the first call; its keys view the literals of Words, which live for
// the whole program. An unknown name gets the shared Word::Other entry.
const WordEntry& WordOf(std::string_view name)
{
    static constexpr WordEntry other{{}, Word::Other};
    static const std::unordered_map<std::string_view, const WordEntry*> index = [] {
        std::unordered_map<std::string_view, const WordEntry*> words;
        for (const WordEntry& entry : Words)
            words.emplace(entry.name, &entry);
        return words;
    }();
    const auto it = index.find(name);
    return it == index.end() ? other : *it->second;
}

// The last blip word in a picture wins. Other marks formats the reader cannot show; these yield
// PictureText unless the object data holds a known picture.
enum class Blip { None, Png, Jpeg, Dib, Other };

// There is one State per open group: '{' copies the parent's and '}' drops it, so formatting set
// in a group ends with that group. colour is an index into the colour table (0 is automatic), and
// fontEntry is the number of the font table entry being read (-1 for none).
struct State {
    Destination destination = Destination::Text;
    int font = 0;
    int halfPoints = 24;
    int colour = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    bool link = false;
    int unicodeSkip = 1;
    int indent = 0;
    int fontEntry = -1;
};

// Whether text in the two states looks the same: the fields TextStyle takes are equal.
bool SameLook(const State& a, const State& b)
{
    // destination, unicodeSkip, indent and fontEntry are left out because they do not reach
    // TextStyle.
    return a.font == b.font && a.halfPoints == b.halfPoints && a.colour == b.colour && a.bold == b.bold &&
           a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
           a.hidden == b.hidden && a.link == b.link;
}

// Holds the picture being read; only one is read at a time. depth is the stack size when \pict
// came, so popGroup finishes the picture when that group closes. Each nibble pair keeps the first
// hex digit of a byte until its second arrives, whatever non-hex characters lie between.
struct PictureBuild {
    bool active = false;
    size_t depth = 0;
    Blip blip = Blip::None;
    QByteArray data;
    QByteArray original;
    int userValue = 0;
    int width = 0;
    int height = 0;
    int widthGoal = 0;
    int heightGoal = 0;
    bool pendingNibble = false;
    char nibble = 0;
    bool originalNibblePending = false;
    char originalNibble = 0;
};

// Returns -1 for any other character, which lets the hex readers pass over line breaks and spaces
// in the data.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A device-independent bitmap as a BMP file: the 14-byte file header in front.
QByteArray DibToBmp(const QByteArray& dib)
{
    // Needs at least a 40-byte info header; reads the header size at offset 0, the bit count at 14
    // and the used colours at 32.
    if (dib.size() < 40)
        return {};
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.constData());
    const quint16 bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
    const quint32 used = qFromLittleEndian<quint32>(dib.constData() + 32);
    // The palette has the used count of entries, or 2^bitCount entries for up to 8 bits. Example:
    // 8 bits with 0 used gives 256 entries and offset 14 + 40 + 1024 = 1078; 24 bits gives 0
    // entries and offset 54.
    quint32 colours = used != 0 ? used : (bitCount <= 8 ? (1u << bitCount) : 0u);
    if (colours > 256 || headerSize > quint32(dib.size()))
        return {};
    const quint32 offset = 14 + headerSize + colours * 4;
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // The file size is the 14-byte header plus the whole DIB, and the offset is where the pixel
    // bits start.
    qToLittleEndian<quint32>(quint32(14 + dib.size()), file.data() + 2);
    qToLittleEndian<quint32>(offset, file.data() + 10);
    return file + dib;
}

// A Reader reads one input once. It keeps references to the input and the limits, so both must
// outlive it; ReadRtf's own parameters do.
class Reader {
public:
    Reader(const QByteArray& input, const RtfReadLimits& limits) : m_in(input), m_limits(limits) {}
    RtfReadResult read();

private:
    // Only the first error is kept; returning false lets callers write return fail(...).
    bool fail(const QString& error)
    {
        if (m_error.isEmpty())
            m_error = error;
        return false;
    }
    // read pushes the outer state first, so the stack is never empty while reading.
    State& state() { return m_stack.back(); }
    bool pushGroup();
    bool popGroup();
    bool controlWord(const WordEntry& entry, bool hasParam, int param);
    void controlSymbol(char c);
    void byteText(char c);
    void appendChar(QChar c);
    void flushBytes();
    void flushText();
    void pushPendingRun();
    TextStyle currentStyle() const;
    void endParagraph();
    void finishPicture();
    void pictureByte(char c);
    bool takeSkip();

    const QByteArray& m_in;
    const RtfReadLimits& m_limits;
    qsizetype m_pos = 0;
    std::vector<State> m_stack;
    QString m_error;

    QByteArray m_pendingBytes; // \'xx and 8-bit text not yet decoded
    QString m_pendingText;
    TextStyle m_pendingStyle;
    State m_pendingState; // what m_pendingStyle was made of
    // Together with m_tables, this tells whether a cached style was built before a font or colour
    // was added and must be rebuilt.
    int m_pendingTables = 0;
    int m_tables = 0; // changes of m_fonts and m_colours
    qsizetype m_textTotal = 0;
    int m_skip = 0; // characters still to skip after \uN

    QHash<int, QString> m_fonts;
    QByteArray m_fontName;
    std::vector<QRgb> m_colours; // index 0 = automatic
    int m_red = 0;
    int m_green = 0;
    int m_blue = 0;
    bool m_colourSet = false;

    // Set by \* and cleared by the next control word or symbol, which then names an ignorable
    // destination.
    bool m_starPending = false;
    PictureBuild m_picture;
    MessageContent m_content;
    MessageParagraph m_paragraph;
    bool m_done = false;
};

// A font number missing from the table gives TextStyle's default font, and colour index 0 or one
// past the table gives opaque black. Example: with the entries (auto; red; blue), \cf2 gives blue.
TextStyle Reader::currentStyle() const
{
    const State& s = m_stack.back();
    TextStyle style;
    style.font = m_fonts.value(s.font, TextStyle().font);
    style.halfPoints = s.halfPoints;
    style.colour =
        (s.colour > 0 && size_t(s.colour) < m_colours.size()) ? m_colours[size_t(s.colour)] : 0xff000000;
    style.bold = s.bold;
    style.italic = s.italic;
    style.underline = s.underline;
    style.strike = s.strike;
    style.hidden = s.hidden;
    style.link = s.link;
    return style;
}

// All pending bytes are decoded together, so a two-byte character written as two \'xx escapes
// comes out whole. Callers flush before a brace or word changes the formatting, so the text keeps
// the formatting it was written in.
void Reader::flushBytes()
{
    if (m_pendingBytes.isEmpty())
        return;
    const QString text = gbk::decode(m_pendingBytes);
    m_pendingBytes.clear();
    for (QChar c : text)
        appendChar(c);
}

// A run directly after another of the same style extends it, so text split only by group braces
// stays one run; picture runs are never extended.
void Reader::pushPendingRun()
{
    if (m_pendingText.isEmpty())
        return;
    std::vector<MessageRun>& runs = m_paragraph.runs;
    if (!runs.empty() && !runs.back().isPicture && runs.back().style == m_pendingStyle)
        runs.back().text += m_pendingText;
    else
        runs.push_back(MessageRun{m_pendingStyle, m_pendingText, false, {}});
    m_pendingText.clear();
}

void Reader::flushText()
{
    flushBytes();
    pushPendingRun();
}

// Characters outside Text destinations are dropped. Reaching maxText records an error and stops
// reading through m_done.
void Reader::appendChar(QChar c)
{
    if (state().destination != Destination::Text)
        return;
    if (m_textTotal >= m_limits.maxText) {
        fail(QStringLiteral("text too long"));
        m_done = true;
        return;
    }
    // The style is made again only when what decides it changed.
    if (m_pendingText.isEmpty() || m_tables != m_pendingTables || !SameLook(state(), m_pendingState)) {
        const TextStyle style = currentStyle();
        // When the rebuilt style equals the pending one, the characters join the same run.
        // Example: \cf7 a\cf8 b with a short colour table gives black for both.
        if (!m_pendingText.isEmpty() && !(style == m_pendingStyle))
            pushPendingRun();
        m_pendingStyle = style;
        m_pendingState = state();
        m_pendingTables = m_tables;
    }
    m_pendingText += c;
    ++m_textTotal;
}

bool Reader::takeSkip()
{
    if (m_skip > 0) {
        --m_skip;
        return true;
    }
    return false;
}

void Reader::byteText(char c)
{
    State& s = state();
    // A font name gathers until ';', then is decoded as GBK and trimmed. The first name given to a
    // font number wins, and a name stops growing at 256 bytes.
    if (s.destination == Destination::FontEntry) {
        if (c == ';') {
            if (s.fontEntry >= 0 && !m_fonts.contains(s.fontEntry)) {
                m_fonts.insert(s.fontEntry, gbk::decode(m_fontName).trimmed());
                ++m_tables;
            }
            m_fontName.clear();
        } else if (m_fontName.size() < 256) {
            m_fontName += c;
        }
        return;
    }
    // A ';' ends a colour; one without \red, \green or \blue, such as an empty first entry, is
    // stored as opaque black. Other bytes are ignored.
    if (s.destination == Destination::ColourTable) {
        if (c == ';') {
            m_colours.push_back(m_colourSet ? qRgb(m_red, m_green, m_blue) : 0xff000000);
            ++m_tables;
            m_red = m_green = m_blue = 0;
            m_colourSet = false;
        }
        return;
    }
    if (s.destination == Destination::Picture) {
        pictureByte(c);
        return;
    }
    // Hex pairs of the project's object data build the original picture bytes, up to maxPicture.
    if (s.destination == Destination::ObjectData) {
        const int v = HexValue(c);
        if (v < 0 || m_picture.original.size() >= m_limits.maxPicture)
            return;
        if (m_picture.originalNibblePending)
            m_picture.original += char((m_picture.originalNibble << 4) | v);
        else
            m_picture.originalNibble = char(v);
        m_picture.originalNibblePending = !m_picture.originalNibblePending;
        return;
    }
    if (s.destination != Destination::Text)
        return;
    // Raw CR and LF are not text; \par, or a backslash before a line break, ends a paragraph.
    if (c == '\r' || c == '\n')
        return;
    if (takeSkip())
        return;
    // ASCII goes straight in, but once a byte of 0x80 or more is pending, every following byte
    // joins it, because a GBK second byte can fall in the ASCII range.
    if (m_pendingBytes.isEmpty() && uchar(c) < 0x80) {
        appendChar(QChar::fromLatin1(c));
        return;
    }
    m_pendingBytes += c;
}

// The high nibble comes first, so the digits 8 and 9 make byte 0x89. Non-hex characters are passed
// over, and the data stops growing at maxPicture.
void Reader::pictureByte(char c)
{
    const int v = HexValue(c);
    if (v < 0 || m_picture.data.size() >= m_limits.maxPicture)
        return;
    if (m_picture.pendingNibble)
        m_picture.data += char((m_picture.nibble << 4) | v);
    else
        m_picture.nibble = char(v);
    m_picture.pendingNibble = !m_picture.pendingNibble;
}

// The indent in force when the paragraph ends applies to the whole paragraph; a paragraph with no
// runs is still added.
void Reader::endParagraph()
{
    flushText();
    m_paragraph.indentTwips = state().indent;
    m_content.paragraphs.push_back(std::move(m_paragraph));
    m_paragraph = MessageParagraph();
}

// Prefers the object data's bytes when they are a known picture, then PNG or JPEG blip bytes as
// they are, then a DIB wrapped as a BMP; anything else appends PictureText as text.
void Reader::finishPicture()
{
    PictureBuild build = std::move(m_picture);
    m_picture = PictureBuild();
    MessagePicture picture;
    picture.userValue = qBound(0, build.userValue, 0x7fff);
    if (!build.original.isEmpty() && DetectPictureKind(build.original) != PictureKind::Unknown) {
        picture.data = build.original;
    } else if (build.blip == Blip::Png || build.blip == Blip::Jpeg) {
        picture.data = build.data;
    } else if (build.blip == Blip::Dib) {
        picture.data = DibToBmp(build.data);
    }
    picture.kind = DetectPictureKind(picture.data);
    if (picture.kind == PictureKind::Unknown) {
        for (QChar c : QStringView(PictureText))
            appendChar(c);
        return;
    }
    picture.width = build.width;
    picture.height = build.height;
    // Goal sizes are in twips, at 15 twips per pixel (1440 per inch at 96 pixels per inch), so
    // \picwgoal1500 gives 100 pixels. Both must be positive; otherwise \picw and \pich stay.
    if (build.widthGoal > 0 && build.heightGoal > 0) {
        picture.width = build.widthGoal / 15;
        picture.height = build.heightGoal / 15;
    }
    // Pending text goes out first so it stays ahead of the picture. finishPicture runs after the
    // pop, so the picture takes its parent group's style.
    flushText();
    MessageRun run;
    run.style = currentStyle();
    run.isPicture = true;
    run.picture = std::move(picture);
    m_paragraph.runs.push_back(std::move(run));
}

bool Reader::pushGroup()
{
    // Pending bytes are decoded under the parent's formatting before the copy. The depth limit
    // counts the outer state, and fallback characters do not carry across a brace.
    flushBytes();
    if (int(m_stack.size()) >= m_limits.maxDepth)
        return fail(QStringLiteral("groups nested too deep"));
    m_stack.push_back(m_stack.back());
    m_skip = 0;
    return true;
}

bool Reader::popGroup()
{
    flushBytes();
    m_skip = 0;
    if (m_stack.size() <= 1) {
        m_done = true;
        return true;
    }
    if (m_stack.size() == 2) {
        // The document group closes: its open paragraph ends here.
        flushText();
        if (!m_paragraph.runs.empty())
            endParagraph();
    }
    // A font entry closed without ';' still gets its name, unless its number already has one.
    const State closing = m_stack.back();
    if (closing.destination == Destination::FontEntry && closing.fontEntry >= 0 && !m_fontName.isEmpty() &&
        !m_fonts.contains(closing.fontEntry)) {
        m_fonts.insert(closing.fontEntry, gbk::decode(m_fontName).trimmed());
        ++m_tables;
        m_fontName.clear();
    }
    // Checked before the pop. Example: in {\rtf1{\pict ...}} the \pict comes at stack size 3, and
    // the '}' that closes its group finds size 3.
    const bool endsPicture = m_picture.active && m_stack.size() == m_picture.depth;
    m_stack.pop_back();
    if (endsPicture)
        finishPicture();
    if (m_stack.size() == 1)
        m_done = true; // what follows the document group is not part of it
    return true;
}

void Reader::controlSymbol(char c)
{
    // \\, \{ and \} go through byteText, so they land in font names or in text as their
    // destination needs.
    switch (c) {
    case '\\':
    case '{':
    case '}':
        byteText(c);
        return;
    case '~':
        if (!takeSkip())
            appendChar(QChar(0xa0));
        return;
    case '_':
        if (!takeSkip())
            appendChar(u'-');
        return;
    // A bad digit drops the escape after both characters are consumed; a truncated escape fails
    // and moves to the end, which stops the read loop.
    case '\'': {
        if (m_pos + 2 > m_in.size()) {
            fail(QStringLiteral("truncated \\' escape"));
            m_pos = m_in.size();
            return;
        }
        const int hi = HexValue(m_in.at(m_pos));
        const int lo = HexValue(m_in.at(m_pos + 1));
        m_pos += 2;
        if (hi < 0 || lo < 0)
            return;
        const char byte = char((hi << 4) | lo);
        // In text the byte always joins the pending GBK bytes, even below 0x80, and counts as one
        // fallback character.
        if (state().destination == Destination::Text) {
            if (takeSkip())
                return;
            m_pendingBytes += byte;
        } else {
            byteText(byte);
        }
        return;
    }
    // A backslash before a line break ends a paragraph, like \par.
    case '\r':
    case '\n':
        if (state().destination == Destination::Text)
            endParagraph();
        return;
    default:
        return; // \- \| \: and the rest carry nothing shown
    }
}

bool Reader::controlWord(const WordEntry& entry, bool hasParam, int param)
{
    const Word word = entry.word;
    // Pending bytes are decoded under the formatting in force before this word. on follows RTF
    // toggles: \b and \b1 set the flag, and \b0 clears it.
    flushBytes();
    State& s = state();
    const bool on = !hasParam || param != 0;
    const bool inText = s.destination == Destination::Text;

    // The word after \* names an ignorable destination.
    if (m_starPending) {
        m_starPending = false;
        if (word == Word::Tavimoobj && s.destination == Destination::Picture) {
            s.destination = Destination::ObjectData;
            return true;
        }
        if (word == Word::Shppict) // a picture with its legacy twin; read the picture here
            return true;
        if (word == Word::Fldinst) {
            s.destination = Destination::FieldInst;
            return true;
        }
        // Any other starred word, even one the reader knows, skips the rest of its group.
        s.destination = Destination::Skip;
        return true;
    }

    // \bin comes before the Skip test, so its raw bytes are stepped over even in skipped groups
    // and are never read as RTF. They are kept only inside a picture within maxPicture, and a
    // length past the input fails and stops reading.
    if (word == Word::Bin) {
        const qsizetype length = hasParam ? qsizetype(param) : 0;
        if (length < 0 || length > m_in.size() - m_pos) {
            m_pos = m_in.size();
            return fail(QStringLiteral("\\bin past the end"));
        }
        if (s.destination == Destination::Picture && m_picture.data.size() + length <= m_limits.maxPicture)
            m_picture.data += m_in.mid(m_pos, length);
        m_pos += length;
        return true;
    }
    if (s.destination == Destination::Skip)
        return true;

    // In object data only \tavimouser with a parameter counts.
    if (s.destination == Destination::ObjectData) {
        if (word == Word::Tavimouser && hasParam)
            m_picture.userValue = param;
        return true;
    }
    if (s.destination == Destination::Picture) {
        // Inside a picture only its format and size words count, and the last format word wins.
        if (word == Word::Pngblip)
            m_picture.blip = Blip::Png;
        else if (word == Word::Jpegblip)
            m_picture.blip = Blip::Jpeg;
        else if (word == Word::Dibitmap)
            m_picture.blip = Blip::Dib;
        else if (word == Word::OtherBlip)
            m_picture.blip = Blip::Other;
        else if (word == Word::Picw)
            m_picture.width = param;
        else if (word == Word::Pich)
            m_picture.height = param;
        else if (word == Word::Picwgoal)
            m_picture.widthGoal = param;
        else if (word == Word::Pichgoal)
            m_picture.heightGoal = param;
        return true;
    }

    if (word == Word::Fonttbl) {
        s.destination = Destination::FontTable;
    } else if (word == Word::Colortbl) {
        s.destination = Destination::ColourTable;
    } else if (word == Word::F) {
        // \f inside the font table starts a new entry even without a group per entry, as in
        // {\fonttbl\f0 A;\f1 B;}.
        if (s.destination == Destination::FontTable || s.destination == Destination::FontEntry) {
            s.destination = Destination::FontEntry;
            s.fontEntry = param;
            m_fontName.clear();
        } else {
            s.font = param;
        }
    } else if (s.destination == Destination::ColourTable) {
        if (word == Word::Red)
            m_red = qBound(0, param, 255), m_colourSet = true;
        else if (word == Word::Green)
            m_green = qBound(0, param, 255), m_colourSet = true;
        else if (word == Word::Blue)
            m_blue = qBound(0, param, 255), m_colourSet = true;
    } else if (word == Word::Pict) {
        // A \pict that comes while another is still being read is skipped; a new picture flushes
        // text first so the picture follows it.
        if (m_picture.active) {
            s.destination = Destination::Skip;
        } else {
            flushText();
            m_picture = PictureBuild();
            m_picture.active = true;
            m_picture.depth = m_stack.size();
            s.destination = Destination::Picture;
        }
    } else if (word == Word::Object) {
        s.destination = Destination::Object;
    } else if (word == Word::Result) {
        // \result only leaves an object; elsewhere it changes nothing.
        if (s.destination == Destination::Object)
            s.destination = Destination::Text;
    } else if (word == Word::Skipped || word == Word::Fldinst) {
        s.destination = Destination::Skip;
    } else if (word == Word::Fldrslt) {
        // A field result is shown text, marked as a link for the rest of its group.
        s.destination = Destination::Text;
        s.link = true;
    } else if (!inText && s.destination != Destination::Object) {
        return true;
    } else if (word == Word::Par) {
        if (inText)
            endParagraph();
    } else if (word == Word::Pard) {
        s.indent = 0;
    } else if (word == Word::Li) {
        s.indent = param;
    } else if (word == Word::Plain) {
        s.font = 0;
        s.halfPoints = 24;
        s.colour = 0;
        s.bold = s.italic = s.underline = s.strike = s.hidden = false;
    } else if (word == Word::Fs) {
        // No parameter means 24 half-points; other values are held to 1..3276.
        s.halfPoints = hasParam ? qBound(1, param, 3276) : 24;
    } else if (word == Word::Cf) {
        s.colour = param;
    } else if (word == Word::B) {
        s.bold = on;
    } else if (word == Word::I) {
        s.italic = on;
    } else if (word == Word::Ul) {
        s.underline = on;
    } else if (word == Word::Ulnone) {
        s.underline = false;
    } else if (word == Word::Strike) {
        s.strike = on;
    } else if (word == Word::V) {
        s.hidden = on;
    } else if (word == Word::Uc) {
        s.unicodeSkip = qBound(0, param, 16);
    } else if (word == Word::U) {
        if (inText) {
            flushBytes();
            appendChar(QChar(char16_t(param < 0 ? param + 65536 : param)));
            m_skip = s.unicodeSkip;
        }
    } else if (inText && !takeSkip()) {
        if (word == Word::Symbol)
            appendChar(QChar(entry.symbol));
    }
    return true;
}

RtfReadResult Reader::read()
{
    RtfReadResult result;
    // Input over maxInput, or input that does not start with {\rtf after whitespace, fails before
    // anything is read.
    if (m_in.size() > m_limits.maxInput) {
        result.error = QStringLiteral("RTF too large");
        return result;
    }
    if (!LooksLikeRtf(m_in)) {
        result.error = QStringLiteral("not RTF");
        return result;
    }
    m_stack.reserve(size_t(qBound(2, m_limits.maxDepth, 32)) + 1); // deeper ones grow it
    m_stack.push_back(State());                                    // outside the document
    // Reading starts at the first '{', which LooksLikeRtf guarantees right after the leading
    // whitespace.
    m_pos = m_in.indexOf('{');
    bool ended = false;
    while (!m_done && m_pos < m_in.size()) {
        const char c = m_in.at(m_pos++);
        if (c == '{') {
            if (!pushGroup())
                break;
        } else if (c == '}') {
            popGroup();
            if (m_done)
                ended = true;
        } else if (c == '\\') {
            if (m_pos >= m_in.size()) {
                fail(QStringLiteral("truncated control word"));
                break;
            }
            const char next = m_in.at(m_pos);
            // A non-letter after a backslash is a control symbol; \* only marks the next word.
            if (!IsLetter(next)) {
                ++m_pos;
                if (next == '*') {
                    m_starPending = true;
                    continue;
                }
                m_starPending = false;
                controlSymbol(next);
                continue;
            }
            const qsizetype start = m_pos;
            while (m_pos < m_in.size() && IsLetter(m_in.at(m_pos)))
                ++m_pos;
            // Names are at most 32 letters; a longer one is read whole and names nothing.
            const WordEntry& word = WordOf(
                m_pos - start <= 32 ? std::string_view(m_in.constData() + start, size_t(m_pos - start)) : "");
            bool hasParam = false;
            bool negative = false;
            qint64 value = 0;
            if (m_pos < m_in.size() && m_in.at(m_pos) == '-') {
                negative = true;
                ++m_pos;
            }
            int digits = 0;
            while (m_pos < m_in.size() && m_in.at(m_pos) >= '0' && m_in.at(m_pos) <= '9') {
                // Only the first 10 digits count, so value cannot overflow before it is clamped to
                // the int range. Example: \fs99999999999 reads 9999999999, which clamps to
                // 2147483647, and \fs then bounds it to 3276.
                if (digits < 10)
                    value = value * 10 + (m_in.at(m_pos) - '0');
                ++digits;
                ++m_pos;
                hasParam = true;
            }
            // One space ends the word and is consumed; a second space is text.
            if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
                ++m_pos;
            value = std::clamp<qint64>(negative ? -value : value, -2147483647, 2147483647);
            if (m_stack.size() < 2) {
                m_starPending = false;
                continue; // words outside the document group
            }
            controlWord(word, hasParam, int(value));
            m_starPending = false;
        } else {
            if (m_stack.size() < 2)
                continue;
            byteText(c);
        }
    }
    // Open groups at the end give an error, but the text read so far still goes into the content,
    // so a partial result comes back along with the error.
    if (m_stack.size() > 1 && !m_done)
        fail(m_error.isEmpty() && m_pos >= m_in.size() ? QStringLiteral("unbalanced braces: RTF ends early")
                                                       : m_error);
    flushText();
    if (!m_paragraph.runs.empty() && !m_stack.empty())
        endParagraph();
    result.content = std::move(m_content);
    // ok needs no error and a '}' that closed the document group.
    result.ok = m_error.isEmpty() && ended;
    result.error = m_error;
    if (!result.ok && result.error.isEmpty())
        result.error = QStringLiteral("RTF ends early");
    return result;
}

} // namespace

// Skips leading spaces, tabs, CR and LF, then needs the exact bytes {\rtf. Example: "  \r\n{\rtf1"
// passes and "{\RTF1" does not.
bool LooksLikeRtf(const QByteArray& bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() &&
           (bytes.at(i) == ' ' || bytes.at(i) == '\r' || bytes.at(i) == '\n' || bytes.at(i) == '\t'))
        ++i;
    return bytes.mid(i, 5) == "{\\rtf";
}

RtfReadResult ReadRtf(const QByteArray& rtf, const RtfReadLimits& limits)
{
    // A new Reader is made for each call, so nothing carries over between calls.
    return Reader(rtf, limits).read();
}
