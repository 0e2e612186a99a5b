#pragma once
// Lines of a conversation display: a coloured text line (message headers and notes),
// the header of a group or previewed message with its "回复" link and hidden key, the
// "打开文件"/"打开文件夹" line of a received file, and a received message content.
// Every line is in 宋体 9 points in the caller's colour and ends with a paragraph
// break, so that what is appended next starts on a line of its own.
#include <QColor>
#include <QObject>
#include <QString>
#include <QTextBrowser>
#include <QTextCursor>

class QByteArray;
class QDateTime;
class QMimeData;
class QTextEdit;

constexpr int ReplyKeyLength = 50;
constexpr int FileLinkPathLength = 100;

// Appends the text as a new line at the end of the control. Returns true on failure
// (no control), as the callers expect.
bool AppendColoredLine(const QString& text, QTextEdit* control, const QColor& colour);

// Appends prefix + "<回复" + key padded to 50 characters + ">" + suffix, "回复" a link
// and the key hidden. Raises the "Tag" count of the control's parent by one (the
// preview counts its messages so). Returns true on failure.
bool AppendReplyHeader(const QString& prefix, const QString& key, const QString& suffix, const QColor& colour,
                       QTextEdit* control);

// Appends message + firstWord + firstPath + separator + secondWord + secondPath: the
// words are links, the paths (padded with blanks to at least 100 characters) hidden.
// With an empty second path only the first word and path are written.
void AppendFileLinks(QTextEdit* control, const QString& message, const QString& firstWord,
                     const QString& firstPath, const QString& separator, const QString& secondWord,
                     const QString& secondPath);

// Appends a received or stored message content (RTF) at the end of the display, with
// animated pictures; bytes that are not RTF show as code page 936 text. The display then
// stands on a new line.
void AppendMessageContent(QTextEdit* display, const QByteArray& content);

// A read-only display of message lines: copying or dragging its selection leaves out the
// layout breaks given to long runs (messagedoc::MaxUnbrokenRun), so it gives what was sent.
class TMessageView : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

// Many lines written in one go (the queued lines a window shows when it opens): while it
// lives the display neither lays out, repaints nor scrolls per line (one edit block); at
// its end it lays out the new lines and stands on the last one once.
class TLineBatch {
public:
    explicit TLineBatch(QTextEdit* display);
    ~TLineBatch();
    TLineBatch(const TLineBatch&) = delete;
    TLineBatch& operator=(const TLineBatch&) = delete;

private:
    QTextEdit* m_display;
    QTextCursor m_block;
    bool m_updates;
};

// The text a click on a link passes on: "打开文件"/"打开文件夹" + the first 100 hidden
// characters after the link, "回复" and "重新发送" + the first 50, trimmed; any other link
// its text.
QString LinkClickText(const QString& linkText, const QString& hiddenAfter);

// "yyyy-mm-dd hh:nn:ss" of a message header.
QString HeaderTimeText(const QDateTime& time);

// Watches a display for link clicks with the button rules: a left press and release on
// the same link fires linkClicked(LinkClickText(...), Qt::LeftButton); a right press and
// release on the same link fires with the unchanged link text; a release on another
// link fires nothing. own tells a link the window wrote (file notes, reply headers, its
// commands) from one that came inside a message; the latter always fires with its shown
// text alone.
class TLinkClickWatcher : public QObject {
    Q_OBJECT
public:
    explicit TLinkClickWatcher(QTextEdit* display);

    // A button pressed or released over a document position (-1: no character).
    void Press(int position, Qt::MouseButton button);
    void Release(int position, Qt::MouseButton button);

signals:
    void linkClicked(const QString& text, Qt::MouseButton button, bool own);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool LinkAt(int position, int* start, int* end, QString* text, QString* hidden, bool* own) const;

    QTextEdit* m_display;
    int m_start = -1;
    int m_end = -1;
    Qt::MouseButton m_button = Qt::NoButton;
};
