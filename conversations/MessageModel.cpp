/*
 * Builds and inspects a message content: paragraphs of runs, each either styled text or a picture.
 * appendText splits text into paragraphs at line breaks and merges with a same-styled last run.
 * appendPicture adds a picture run and detects its kind from the bytes when none was given. text
 * and pictures flatten the content, and cutForShowing trims it to bounds and appends a notice.
 */
#include "conversations/MessageModel.h"

#include <algorithm>

// By the leading bytes only; anything unmatched, empty bytes included, is Unknown.
PictureKind DetectPictureKind(const QByteArray& data)
{
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return PictureKind::Png;
    if (data.startsWith("\xff\xd8"))
        return PictureKind::Jpeg;
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return PictureKind::Gif;
    if (data.startsWith("BM"))
        return PictureKind::Bmp;
    return PictureKind::Unknown;
}

bool MessageContent::isEmpty() const
{
    // Only pictures and non-empty text count, so empty paragraphs alone make an empty content;
    // hidden text counts as content.
    for (const MessageParagraph& paragraph : paragraphs)
        for (const MessageRun& run : paragraph.runs)
            if (run.isPicture || !run.text.isEmpty())
                return false;
    return true;
}

// Paragraphs are joined by CRLF, each picture becomes U+FFFC, and hidden runs are left out.
QString MessageContent::text() const
{
    QString out;
    for (size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0)
            out += QStringLiteral("\r\n");
        for (const MessageRun& run : paragraphs[p].runs) {
            if (run.isPicture)
                out += QChar(QChar::ObjectReplacementCharacter);
            else if (!run.style.hidden)
                out += run.text;
        }
    }
    return out;
}

std::vector<const MessagePicture*> MessageContent::pictures() const
{
    // The pointers refer into the runs and hold only until the content changes.
    std::vector<const MessagePicture*> out;
    for (const MessageParagraph& paragraph : paragraphs)
        for (const MessageRun& run : paragraph.runs)
            if (run.isPicture)
                out.push_back(&run.picture);
    return out;
}

void MessageContent::appendText(const QString& text, const TextStyle& style)
{
    if (paragraphs.empty())
        paragraphs.emplace_back();
    QString current;
    auto flush = [&] {
        if (current.isEmpty())
            return;
        std::vector<MessageRun>& runs = paragraphs.back().runs;
        if (!runs.empty() && !runs.back().isPicture && runs.back().style == style)
            runs.back().text += current;
        else
            runs.push_back(MessageRun{style, current, false, {}});
        current.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // CR, LF, CRLF and the paragraph separator each start a new paragraph with the indent
        // before it. "a\r\nb" gives paragraphs "a" and "b", and a trailing "\n" leaves an empty
        // last paragraph.
        if (c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator) {
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            flush();
            MessageParagraph next;
            next.indentTwips = paragraphs.back().indentTwips;
            paragraphs.push_back(std::move(next));
        } else {
            current += c;
        }
    }
    flush();
}

void MessageContent::appendPicture(const MessagePicture& picture)
{
    if (paragraphs.empty())
        paragraphs.emplace_back();
    MessageRun run;
    run.isPicture = true;
    run.picture = picture;
    if (run.picture.kind == PictureKind::Unknown)
        run.picture.kind = DetectPictureKind(picture.data);
    paragraphs.back().runs.push_back(std::move(run));
}

bool MessageContent::cutForShowing(int maxLines, qsizetype maxChars)
{
    // Lines counts each paragraph after the first plus each line break inside a run; chars counts
    // UTF-16 units and one per picture. With maxLines 3, paragraphs A to D keep A to C, and a
    // maxLines below 1 is taken as 1.
    const int lineBound = std::max(maxLines, 1);
    qsizetype chars = 0;
    int lines = 0;
    bool cut = false;
    for (size_t p = 0; p < paragraphs.size() && !cut; ++p) {
        if (p > 0 && ++lines >= lineBound) {
            paragraphs.resize(p);
            cut = true;
            break;
        }
        std::vector<MessageRun>& runs = paragraphs[p].runs;
        for (size_t r = 0; r < runs.size() && !cut; ++r) {
            if (runs[r].isPicture) {
                if (chars + 1 <= maxChars) {
                    ++chars;
                    continue;
                }
                runs.resize(r);
                cut = true;
                break;
            }
            const QString& text = runs[r].text;
            qsizetype keep = -1;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (chars + 1 > maxChars ||
                    ((c == QChar::LineSeparator || c == u'\n') && ++lines >= lineBound)) {
                    keep = i;
                    break;
                }
                ++chars;
            }
            if (keep < 0)
                continue;
            if (keep > 0 && text.at(keep - 1).isHighSurrogate())
                --keep; // a pair stays whole
            runs[r].text.truncate(keep);
            // A run cut down to nothing is removed, along with the runs after it.
            runs.resize(keep > 0 ? r + 1 : r);
            cut = true;
        }
        if (cut)
            paragraphs.resize(p + 1);
    }
    if (!cut)
        return false;
    // The grey notice is a paragraph of its own outside the bounds, so the result has one
    // paragraph more.
    TextStyle grey;
    grey.colour = 0xff808080;
    MessageParagraph notice;
    notice.runs.push_back(MessageRun{grey, QString::fromUtf16(LineCutText), false, {}});
    paragraphs.push_back(std::move(notice));
    return true;
}

void MessageContent::setIndent(int twips)
{
    for (MessageParagraph& paragraph : paragraphs)
        paragraph.indentTwips = twips;
}
