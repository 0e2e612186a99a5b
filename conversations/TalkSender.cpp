/*
 * Implements the send side that chat windows share: TTalkComposer checks a send command against
 * the input box and fills a TOutgoingMessage, from which BuildChatAction makes the delivery action
 * and StoreSentMessage the stored chat rows. The display helpers write own lines, timeout notes
 * and resend links into a QTextEdit. A failed line's delivery id ties it to its resend link:
 * AppendResendLink stores the id in the link, ResendClickId reads it back from the clicked text,
 * and TakeForResend removes the matching line from the window's list and greys the link, so each
 * failed line can go out again once.
 */
#include "conversations/TalkSender.h"

#include "conversations/ChatLineView.h"
#include "conversations/MessageDocument.h"
#include "conversations/RtfWriter.h"
#include "conversations/URichEdit.h"
#include "conversations/URicheditFun.h"
#include "core/DataModule.h"
#include "core/DisplayBounds.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "session/Conversations.h"
#include "session/IncomingMessage.h"
#include "session/Session.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

TSendRefusal TTalkComposer::Prepare(TOutgoingMessage& message, int ownStatus, const QDateTime& now) const
{
    // The checks run in a fixed order, so a busy composer refuses silently even when the input is
    // empty.
    if (Busy)
        return TSendRefusal::Busy;
    if (ownStatus == presence::Offline)
        return TSendRefusal::Offline;
    if (!m_input || m_input->toPlainText().isEmpty())
        return TSendRefusal::Empty;
    MessageForms forms = MessageFormsOf(m_input);
    // The limit is checked on the RTF form, which carries pictures and formatting and is the form
    // sent as content.
    if (forms.rich.size() >= MaxRichFormBytes)
        return TSendRefusal::TooLarge;
    message.Time = now;
    message.Rich = std::move(forms.rich);
    message.Plain = std::move(forms.plain);
    // A fresh mark per send; a resend keeps this one, since TakeForResend only changes the time.
    message.DeliveryId = NewDeliveryId();
    return TSendRefusal::None;
}

QString TTalkComposer::RefusalText(TSendRefusal refusal)
{
    switch (refusal) {
    case TSendRefusal::Offline:
        return QStringLiteral("请先上线");
    case TSendRefusal::Empty:
        return QStringLiteral("请输入发送内容");
    case TSendRefusal::TooLarge:
        return QStringLiteral("发送的内容太大，不允许超出300k");
    default:
        return {};
    }
}

bool TTalkComposer::IsSendKey(const QKeyEvent& key, bool ctrlEnterSend)
{
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
        return false;
    // The keypad flag is stripped so the keypad Enter behaves like Return; with ctrlEnterSend off,
    // Shift+Enter sends because its modifiers are not Ctrl alone.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool ctrlEnter = mods == Qt::ControlModifier;
    // With ctrlEnterSend on only a plain Ctrl+Enter sends; Ctrl+Shift+Enter does not.
    return ctrlEnterSend ? ctrlEnter : !ctrlEnter;
}

std::unique_ptr<TQvSendMessageAction>
BuildChatAction(int type, qint64 senderId, const QStringList& recipients, const TOutgoingMessage& message)
{
    auto action = std::make_unique<TQvSendMessageAction>(CurrentAccount().Client);
    action->MsgType = type;
    action->SenderId = senderId;
    action->SendTime = message.Time;
    QString targets;
    // Each id ends with CR LF, so ids a and b give "a\r\nb\r\n".
    for (const QString& id : recipients)
        targets += id + QStringLiteral("\r\n");
    action->Recipients = targets;
    // The RTF bytes are read as Latin-1 text, one character per byte.
    action->SetContent(QString::fromLatin1(message.Rich));
    action->ExtContent = message.Plain;
    action->DeliveryId = message.DeliveryId;
    return action;
}

void StoreSentMessage(const QStringList& memberIds, const QString& authorName, const QByteArray& rich,
                      const QString& meetingId, const QDateTime& time)
{
    TChatLine line;
    // With nobody signed in the id text is empty and converts to 0.
    line.SenderId = OwnUserId().toLongLong();
    line.SenderName = authorName;
    line.Time = time;
    line.Content = rich;
    // One stored line per member id, all with the same time and content.
    for (const QString& id : memberIds)
        Conversations().AddOwn(id, meetingId, line);
}

namespace {
// The note quotes this many characters of the failed line, the last one "…" when cut.
constexpr int FailedLineNoteChars = 21;

void ScrollDown(QTextEdit* display)
{
    display->moveCursor(QTextCursor::End);
    display->verticalScrollBar()->setValue(display->verticalScrollBar()->maximum());
}
} // namespace

void AppendOwnMessage(QTextEdit* display, const QString& name, const QDateTime& time, const QByteArray& rich)
{
    if (!display)
        return;
    TChatLine own;
    own.SenderName = name;
    own.Time = time;
    own.Content = rich;
    TLineHeading heading;
    // Dark green marks the user's own header lines.
    heading.Colour = Qt::darkGreen;
    AppendChatLine(display, QString(), own, heading);
    ScrollDown(display);
}

void AppendSendTimeout(QTextEdit* display, const QByteArray& rich, bool withTime, const QDateTime& now)
{
    if (!display)
        return;
    // With withTime the content is written again below an empty line, since this window does not
    // show it yet; otherwise only the note quoting the earlier line is added.
    if (withTime) {
        AppendColoredLine(QString(), display, Qt::black);
        AppendMessageContent(display, rich);
    }
    AppendColoredLine(withTime ? HeaderTimeText(now) + talksend::TimeoutText : FailedLineNote(rich), display,
                      Qt::black);
    ScrollDown(display);
}

QString FailedLineNote(const QByteArray& rich)
{
    // The shown text is collapsed onto one line before it is cut to 21 characters, so line breaks
    // in the message cannot split the note.
    const QString shown = displaybounds::Bounded(MessageContentText(rich).simplified(), FailedLineNoteChars);
    return talksend::TimeoutText + QStringLiteral("：“") + shown + QStringLiteral("”");
}

void AppendResendLink(QTextEdit* display, const QString& deliveryId)
{
    if (!display)
        return;
    QTextCursor cursor(display->document());
    cursor.movePosition(QTextCursor::End);
    // A new block puts the link on a line of its own when the display ends mid-line.
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock();
    QTextCharFormat link;
    MarkOwnLink(link);
    // The delivery id rides in a hidden property, so links of different failed lines stay apart
    // although their text is the same.
    link.setProperty(messagedoc::LinkHiddenProperty, deliveryId);
    link.setForeground(QColor(Qt::blue));
    link.setFontUnderline(true);
    cursor.insertText(talksend::ResendText, link);
    cursor.insertBlock();
    // The empty char format after the link stops later text from taking on the link's look.
    cursor.setCharFormat(QTextCharFormat());
    ScrollDown(display);
}

std::optional<QString> ResendClickId(const QString& clickText)
{
    if (!clickText.startsWith(talksend::ResendText))
        return std::nullopt;
    // "重新发送" followed by an id gives that id; the bare link text gives an empty id.
    return clickText.mid(talksend::ResendText.size());
}

namespace {
void MarkResendLinkUsed(QTextEdit* display, const QString& deliveryId)
{
    if (!display)
        return;
    // Walks every fragment of the document and stops at the first anchor whose text and hidden id
    // both match, so only that line's link changes.
    for (QTextBlock block = display->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || fragment.text() != talksend::ResendText ||
                format.stringProperty(messagedoc::LinkHiddenProperty) != deliveryId)
                continue;
            QTextCursor cursor(display->document());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat plain;
            plain.setForeground(QColor(Qt::darkGray));
            // Written with a plain grey format that is no anchor, so the used link can no longer
            // be clicked.
            cursor.insertText(talksend::ResentText, plain);
            return;
        }
    }
}

} // namespace

std::optional<TOutgoingMessage> TakeForResend(QList<TOutgoingMessage>& lines, QTextEdit* display,
                                              const QString& deliveryId, const QDateTime& now)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].DeliveryId != deliveryId)
            continue;
        // Taking the line out means a second click with the same mark finds nothing and returns
        // nullopt.
        TOutgoingMessage line = lines.takeAt(i);
        MarkResendLinkUsed(display, deliveryId);
        line.Time = now;
        return line;
    }
    return std::nullopt;
}
