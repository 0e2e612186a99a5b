#include "conversations/RtfWriter.h"

#include "conversations/ConversationServices.h"
#include "conversations/FaceCodes.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QStringEncoder>
#include <algorithm>
#include <limits>

namespace {

// Hex digits per line of picture data; 128 digits carry 64 bytes.
constexpr int HexLineLength = 128;
// Default goal size in twips: 24 pixels at 15 twips each.
constexpr int DefaultPictureTwips = 24 * 15;

// Holds the state of one document: the tables and the encoding cache are never cleared, so
// WriteRtf makes a new Writer for each call.
class Writer {
public:
    QByteArray write(const MessageContent& content);

private:
    // The font's position in m_fonts, appended on first use, is its \f number, because write()
    // prints the table in list order.
    int fontIndex(const QString& font);
    int colourIndex(QRgb colour);
    void text(QByteArray& out, const QString& text);
    void character(QByteArray& out, char16_t c);
    void style(QByteArray& out, const TextStyle& style);
    void picture(QByteArray& out, const MessagePicture& picture);
    static void hex(QByteArray& out, const QByteArray& bytes);

    // Stateless, so each character is encoded on its own; m_encoded maps each UTF-16 unit to its
    // finished escape.
    QStringEncoder m_encoder{"GBK", QStringConverter::Flag::Stateless};
    QHash<char16_t, QByteArray> m_encoded;
    QStringList m_fonts;
    std::vector<QRgb> m_colours;
    // m_current is the style a reader holds at this point of the output; m_outer is the style it
    // holds outside an open link field.
    TextStyle m_current;
    TextStyle m_outer;
    bool m_linkOpen = false;
};

int Writer::fontIndex(const QString& font)
{
    const qsizetype index = m_fonts.indexOf(font);
    if (index >= 0)
        return int(index);
    m_fonts.append(font);
    return int(m_fonts.size() - 1);
}

int Writer::colourIndex(QRgb colour)
{
    // Alpha is forced opaque, so colours that differ only in alpha share one entry; the first new
    // colour gets 1, the next 2.
    colour |= 0xff000000;
    for (size_t i = 0; i < m_colours.size(); ++i)
        if (m_colours[i] == colour)
            return int(i) + 1; // entry 0 is the automatic colour
    m_colours.push_back(colour);
    return int(m_colours.size());
}

void Writer::character(QByteArray& out, char16_t c)
{
    switch (c) {
    case u'\\':
        out += "\\\\";
        return;
    case u'{':
        out += "\\{";
        return;
    case u'}':
        out += "\\}";
        return;
    case u'\t':
        out += "\\tab ";
        return;
    case QChar::LineSeparator:
    case u'\n':
        out += "\\line ";
        return;
    case u'\r':
        return;
    default:
        break;
    }
    // Printable ASCII is written as is; the three RTF specials were escaped above.
    if (c >= 0x20 && c < 0x7f) {
        out += char(c);
        return;
    }
    if (c < 0x20)
        return; // other control characters carry nothing in a message
    auto cached = m_encoded.constFind(c);
    if (cached == m_encoded.cend()) {
        const QChar ch(c);
        QByteArray bytes;
        if (!ch.isSurrogate()) {
            bytes = m_encoder.encode(QStringView(&ch, 1));
            if (m_encoder.hasError() || bytes == "?" || bytes.isEmpty()) {
                bytes.clear();
                // The error flag sticks to an encoder: start a fresh one.
                m_encoder = QStringEncoder("GBK", QStringConverter::Flag::Stateless);
            }
        }
        QByteArray written;
        if (bytes.isEmpty()) {
            written = "\\u" + QByteArray::number(int(qint16(c))) + '?';
        } else {
            // Each encoded byte becomes \' followed by two lowercase hex digits.
            for (char b : bytes) {
                written += "\\'";
                written += QByteArray(1, b).toHex();
            }
        }
        cached = m_encoded.insert(c, written);
    }
    out += *cached;
}

void Writer::text(QByteArray& out, const QString& text)
{
    for (QChar c : text)
        character(out, c.unicode());
}

void Writer::style(QByteArray& out, const TextStyle& next)
{
    // The link state is settled before the formatting words, so that words for link text land
    // inside the field's result group and are undone when it closes.
    if (next.link != m_linkOpen) {
        if (m_linkOpen) {
            // Closes the inner group, the \fldrslt group and the \field group opened below, in
            // that order.
            out += "}}}";
            m_linkOpen = false;
            m_current = m_outer; // closing the groups restores the state before the field
        } else {
            // Leaves three groups open (\field, \fldrslt and an inner one); the instruction group
            // is closed at once, with an empty target.
            out += "{\\field{\\*\\fldinst{HYPERLINK \"\"}}{\\fldrslt{";
            m_linkOpen = true;
            m_outer = m_current;
            m_current.link = true;
        }
    }
    // Only attributes that differ from the reader's current state are written, so a run in the
    // same style as the last one adds nothing.
    QByteArray words;
    if (next.font != m_current.font)
        words += "\\f" + QByteArray::number(fontIndex(next.font));
    if (next.halfPoints != m_current.halfPoints)
        words += "\\fs" + QByteArray::number(next.halfPoints);
    if (next.colour != m_current.colour)
        words += "\\cf" + QByteArray::number(colourIndex(next.colour));
    if (next.bold != m_current.bold)
        words += next.bold ? "\\b" : "\\b0";
    if (next.italic != m_current.italic)
        words += next.italic ? "\\i" : "\\i0";
    if (next.underline != m_current.underline)
        words += next.underline ? "\\ul" : "\\ulnone";
    if (next.strike != m_current.strike)
        words += next.strike ? "\\strike" : "\\strike0";
    if (next.hidden != m_current.hidden)
        words += next.hidden ? "\\v" : "\\v0";
    // The space ends the last control word, so the text that follows is not read as part of it.
    if (!words.isEmpty())
        out += words + ' ';
    m_current = next;
}

void Writer::hex(QByteArray& out, const QByteArray& bytes)
{
    const QByteArray digits = bytes.toHex();
    // Each chunk starts on a new line: 100 bytes give 200 digits in lines of 128 and 72, and empty
    // data writes nothing.
    for (qsizetype i = 0; i < digits.size(); i += HexLineLength) {
        out += "\r\n";
        out += digits.mid(i, HexLineLength);
    }
}

void Writer::picture(QByteArray& out, const MessagePicture& picture)
{
    // A picture of unknown kind is sniffed from its bytes.
    PictureKind kind = picture.kind == PictureKind::Unknown ? DetectPictureKind(picture.data) : picture.kind;
    QByteArray blip = picture.data;
    bool keepOriginal = false;
    int width = picture.width;
    int height = picture.height;
    QImage image;
    if (kind != PictureKind::Png && kind != PictureKind::Jpeg) {
        // GIF, BMP and the rest travel as PNG of their first frame for other readers;
        // the original bytes follow in the project's own group.
        image = QImage::fromData(picture.data);
        // If the data cannot be decoded, blip stays empty and the group carries no picture bytes,
        // though it is still marked as PNG.
        QBuffer buffer(&blip);
        blip.clear();
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull())
            image.save(&buffer, "PNG");
        kind = PictureKind::Png;
        keepOriginal = true;
    }
    // A missing width or height replaces both, taken from the decoded image, or 24 by 24 when it
    // cannot be decoded.
    if ((width <= 0 || height <= 0)) {
        if (image.isNull())
            image = QImage::fromData(picture.data);
        width = image.isNull() ? 24 : image.width();
        height = image.isNull() ? 24 : image.height();
    }
    // The {\*...} destination comes first inside \pict. It carries the user value and, for
    // re-encoded pictures, the original bytes; readers that do not know it skip the whole group.
    out += "{\\pict{\\*\\tavimoobj\\tavimouser" + QByteArray::number(picture.userValue);
    if (keepOriginal)
        hex(out, picture.data);
    out += '}';
    out += kind == PictureKind::Jpeg ? "\\jpegblip" : "\\pngblip";
    // \picw and \pich are in pixels here; the goal sizes convert at 15 twips per pixel, so 24
    // pixels give 360.
    out += "\\picw" + QByteArray::number(width) + "\\pich" + QByteArray::number(height);
    // Sizes read from a message may be anything: the twips are computed wide.
    out += "\\picwgoal" + QByteArray::number(width > 0 ? qint64(width) * 15 : DefaultPictureTwips);
    out += "\\pichgoal" + QByteArray::number(height > 0 ? qint64(height) * 15 : DefaultPictureTwips);
    hex(out, blip);
    out += '}';
}

QByteArray Writer::write(const MessageContent& content)
{
    // The body first, so that the tables know every font and colour used.
    QByteArray body;
    // A cleared font and a size of -1 make the first run write its size, and its font unless that
    // is empty; a colour of 0 makes it write \cf for any other colour.
    m_current.font.clear();
    m_current.halfPoints = -1;
    m_current.colour = 0;
    // Registers the default font first so that it is \f0, the \deff0 of the header.
    fontIndex(TextStyle().font);
    for (const MessageParagraph& paragraph : content.paragraphs) {
        // \pard resets paragraph properties, so each paragraph's indent is written again.
        body += "\\pard\\li" + QByteArray::number(paragraph.indentTwips) + ' ';
        for (const MessageRun& run : paragraph.runs) {
            style(body, run.style);
            if (run.isPicture)
                picture(body, run.picture);
            else
                text(body, run.text);
        }
        // A link still open at the end of a paragraph is closed, so a field never spans \par.
        if (m_linkOpen) {
            body += "}}}";
            m_linkOpen = false;
            m_current = m_outer;
        }
        body += "\\par\r\n";
    }

    // \ansicpg936 and \fcharset134 declare the code page whose bytes the GBK encoder wrote as
    // \'xx.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset134 ";
        // Font names go through the same escaping and encoding as text.
        text(out, m_fonts.at(i));
        out += ";}";
    }
    // The lone ';' is entry 0, the automatic colour, which is why colourIndex numbers from 1.
    out += "}\r\n{\\colortbl ;";
    for (QRgb colour : m_colours)
        out += "\\red" + QByteArray::number(qRed(colour)) + "\\green" + QByteArray::number(qGreen(colour)) +
               "\\blue" + QByteArray::number(qBlue(colour)) + ';';
    out += "}\r\n\\viewkind4\\uc1";
    out += body;
    out += "}\r\n";
    return out;
}

} // namespace

QByteArray WriteRtf(const MessageContent& content)
{
    // A fresh Writer for each call, so the tables and the encoding cache start empty.
    return Writer().write(content);
}

QByteArray RichFormFromPlainText(const QString& plain)
{
    const auto write = [&plain](const FaceLoader& loader) {
        MessageContent content = FaceCodesToContent(plain, TextStyle(), loader);
        content.setIndent(MessageIndentTwips);
        return WriteRtf(content);
    };
    // A face code of a few characters becomes a picture of some kilobytes: faces become pictures
    // while the rich form stays under the bound of a line that may be sent, and those past it
    // stay their codes. The text is kept whole (past the bound too, then without pictures).
    const QByteArray textOnly = write(nullptr);
    // A text with no '/' is returned from the run with no loader, as is one whose form already
    // reaches the bound.
    if (textOnly.size() >= MaxRichFormBytes || !plain.contains(u'/'))
        return textOnly;
    // A one-character message is the base size: a message with one picture added, minus this base,
    // is what that picture costs.
    MessageContent bare;
    bare.appendText(QStringLiteral("x"), TextStyle());
    const qsizetype bareSize = WriteRtf(bare).size();
    QHash<int, qsizetype> costs; // face -> bytes its picture adds
    // Caps how many faces may become pictures; it starts unbounded and shrinks on each retry.
    int allowed = std::numeric_limits<int>::max();
    for (;;) {
        qsizetype size = textOnly.size();
        int taken = 0;
        bool full = false;
        const FaceLoader bounded = [&](int face) -> QByteArray {
            // Once one face is refused, full makes every later call refuse too.
            if (full || taken >= allowed) {
                full = true;
                return {};
            }
            QByteArray data = LoadBuiltinFace(face);
            // A face with no built-in picture is returned empty and counts toward neither size nor
            // taken.
            if (data.isEmpty())
                return data;
            auto cost = costs.constFind(face);
            if (cost == costs.cend()) {
                MessageContent one = bare;
                MessagePicture picture;
                picture.userValue = face + 1;
                picture.data = data;
                one.appendPicture(picture);
                // The picture run gets the same default style as the bare text run, so no style
                // words enter the cost.
                one.paragraphs.back().runs.back().style = TextStyle();
                // The picture stands for its code, whose characters leave the text.
                cost = costs.insert(face, WriteRtf(one).size() - bareSize - FaceCode(face + 1).size());
            }
            // The running size is an estimate built from pictures measured one at a time, so the
            // real output is checked again below.
            if (size + *cost >= MaxRichFormBytes) {
                full = true;
                return {};
            }
            size += *cost;
            ++taken;
            return data;
        };
        QByteArray rich = write(bounded);
        // taken == 0 means no picture was accepted, so there is nothing left to remove.
        if (rich.size() < MaxRichFormBytes || taken == 0)
            return rich;
        // Drops a tenth of the accepted pictures, at least one: 25 taken allows 23 on the next
        // round, 5 allows 4. allowed falls on every round, so the loop ends.
        allowed = taken - std::max(1, taken / 10);
    }
}
