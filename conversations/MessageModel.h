#pragma once
// The in-memory form of a message content: paragraphs of runs, where a run is either
// text with one style or one embedded picture. RTF (RtfWriter/RtfReader), the
// QTextDocument of an editor or display (MessageDocument) and the plain form with
// face codes (FaceCodes) all convert to and from this model. No widget code here.
#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QtGlobal>
#include <vector>

// The kinds a picture's bytes are kept and written as.
enum class PictureKind { Unknown, Png, Jpeg, Gif, Bmp };

// The text shown for a picture that cannot be shown.
inline constexpr char16_t PictureText[] = u"[图片]";
// The paragraph that ends a line cut short for showing (MessageContent::cutForShowing).
inline constexpr char16_t LineCutText[] = u"……（消息过长，其余内容未显示）";

// Looks at the first bytes of picture data.
PictureKind DetectPictureKind(const QByteArray& data);

struct TextStyle {
    QString font = QStringLiteral("宋体");
    int halfPoints = 18;      // \fs: 9 points
    QRgb colour = 0xff000000; // opaque black
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool link = false;   // a clickable link word
    bool hidden = false; // text carried but not shown (paths, reply keys)

    bool operator==(const TextStyle&) const = default;
};

// An embedded picture: the original file bytes (an animated GIF stays animated) and
// the user value (0 any picture, N+1 built-in face N).
struct MessagePicture {
    int userValue = 0;
    QByteArray data;
    PictureKind kind = PictureKind::Unknown;
    int width = 0; // pixels, 0 when unknown
    int height = 0;

    bool operator==(const MessagePicture&) const = default;
};

// Text runs hold no paragraph breaks; a line break inside a paragraph (\line) is
// QChar::LineSeparator and a tab is '\t'. A picture run has empty text and counts as
// one character (U+FFFC) in positions.
struct MessageRun {
    TextStyle style;
    QString text;
    bool isPicture = false;
    MessagePicture picture;

    bool operator==(const MessageRun&) const = default;
};

struct MessageParagraph {
    int indentTwips = 0; // start indent (\li)
    std::vector<MessageRun> runs;

    bool operator==(const MessageParagraph&) const = default;
};

struct MessageContent {
    std::vector<MessageParagraph> paragraphs;

    bool operator==(const MessageContent&) const = default;
    bool isEmpty() const;
    // The shown text: paragraphs joined by CR LF, pictures as U+FFFC, hidden text left out.
    QString text() const;
    // Every picture in order.
    std::vector<const MessagePicture*> pictures() const;
    // Appends text in one style, splitting it into paragraphs at CR LF, LF or CR.
    void appendText(const QString& text, const TextStyle& style = TextStyle());
    void appendPicture(const MessagePicture& picture);
    // Sets the start indent of every paragraph.
    void setIndent(int twips);
    // Keeps the first maxLines lines (paragraphs, and the line breaks inside them) and maxChars
    // characters (a picture counts as one, hidden text too) and, when anything was left out,
    // ends with a paragraph of LineCutText in grey. True when it cut.
    bool cutForShowing(int maxLines, qsizetype maxChars);
};
