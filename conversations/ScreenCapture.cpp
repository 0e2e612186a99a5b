/*
 * A full-screen overlay shows a still of the screen and lets the user select part of it. Mouse
 * events move the two corner points m_from and m_to, Selection() normalises and clips them, and
 * paintEvent dims everything but the selection. Finish reports the cropped image once through
 * OnDone and closes the widget, which WA_DeleteOnClose then deletes. TCaptureHotkey reads the
 * capture key from the account's User.cfg, tests key events against it and builds the button hint,
 * and SaveCapturedPicture writes a picture to a fixed JPEG path.
 */
#include "conversations/ScreenCapture.h"

#include "core/GlobalParameter.h"
#include "platform/IniFile.h"
#include "platform/SafeWrite.h"

#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

TScreenCapture::TScreenCapture(const QPixmap& still)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), m_still(still)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Sized to the still in device-independent pixels and placed at the origin.
    setGeometry(QRect(QPoint(0, 0), still.deviceIndependentSize().toSize()));
}

QPixmap TScreenCapture::GrabScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0) : QPixmap();
}

QRect TScreenCapture::Selection() const
{
    // A QRect made from two points includes both, normalized() allows dragging in any direction,
    // and the intersection drops the parts outside the overlay.
    return QRect(m_from, m_to).normalized().intersected(rect());
}

void TScreenCapture::SetSelection(const QRect& rect)
{
    // Stored as top-left and bottom-right, so that Selection() gives back the same rectangle.
    m_from = rect.topLeft();
    m_to = rect.bottomRight();
    update();
}

void TScreenCapture::Finish(bool take)
{
    // Keeps OnDone to one call, since Finish can be reached again, for example by Enter after a
    // release.
    if (m_done)
        return;
    m_done = true;
    QImage picture;
    const QRect selection = Selection();
    // Anything under 2 by 2 pixels, such as a click without a drag, yields a null image, just as a
    // cancel does.
    if (take && selection.width() > 1 && selection.height() > 1)
        picture = m_still.copy(selection).toImage();
    if (OnDone)
        OnDone(picture);
    close();
}

void TScreenCapture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(rect(), m_still);
    // A black layer at alpha 96 dims the whole still; the selection is then redrawn from the still
    // without it.
    painter.fillRect(rect(), QColor(0, 0, 0, 96));
    const QRect selection = Selection();
    if (selection.isEmpty())
        return;
    painter.drawPixmap(selection, m_still, selection);
    painter.setPen(QPen(QColor(0, 160, 255), 2));
    painter.drawRect(selection);
    painter.setPen(Qt::white);
    painter.drawText(selection.topLeft() + QPoint(4, -6),
                     QStringLiteral("%1 × %2").arg(selection.width()).arg(selection.height()));
}

void TScreenCapture::mousePressEvent(QMouseEvent* event)
{
    // A right press cancels; any other button starts a drag from the press point.
    if (event->button() == Qt::RightButton) {
        Finish(false);
        return;
    }
    m_dragging = true;
    m_from = m_to = event->position().toPoint();
    update();
}

void TScreenCapture::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    m_to = event->position().toPoint();
    update();
}

void TScreenCapture::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button ends a drag, and a release with no press on the overlay is ignored.
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_to = event->position().toPoint();
    Finish(true);
}

void TScreenCapture::keyPressEvent(QKeyEvent* event)
{
    // Other keys are ignored.
    if (event->key() == Qt::Key_Escape)
        Finish(false);
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        Finish(true);
}

TCaptureHotkey TCaptureHotkey::FromUserConfig()
{
    TCaptureHotkey key;
    // Without a user folder the defaults stand: Ctrl + Alt + A.
    if (CurrentAccount().UserDir.isEmpty())
        return key;
    const TIniFile ini(CurrentAccount().UserDir + QStringLiteral("User.cfg"));
    const QString section = QStringLiteral("CurrentConfig");
    const QString letter = ini.ReadString(section, QStringLiteral("ScreenQuickKey"), key.Letter).trimmed();
    // Only the first character is used, upper-cased, and only if it is a letter or a digit;
    // otherwise the default letter stays.
    if (!letter.isEmpty() && letter.at(0).isLetterOrNumber())
        key.Letter = letter.left(1).toUpper();
    // Only a stored 1 turns a modifier on; Ctrl and Alt default to on, Shift to off.
    key.Ctrl = ini.ReadInteger(section, QStringLiteral("ScreenQuickKeyCtrl"), 1) == 1;
    key.Alt = ini.ReadInteger(section, QStringLiteral("ScreenQuickKeyAlt"), 1) == 1;
    key.Shift = ini.ReadInteger(section, QStringLiteral("ScreenQuickKeyShift"), 0) == 1;
    return key;
}

bool TCaptureHotkey::Matches(int key, Qt::KeyboardModifiers modifiers) const
{
    if (!Ctrl && !Alt)
        return false;
    // Qt's key codes for letters are their upper-case characters, so the letter is compared
    // upper-cased.
    if (Letter.isEmpty() || key != Letter.at(0).toUpper().unicode())
        return false;
    // Other modifiers such as Meta or keypad are masked out, and the remaining ones must match
    // exactly: an extra Shift fails.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    Qt::KeyboardModifiers wanted;
    if (Ctrl)
        wanted |= Qt::ControlModifier;
    if (Alt)
        wanted |= Qt::AltModifier;
    if (Shift)
        wanted |= Qt::ShiftModifier;
    return held == wanted;
}

QString TCaptureHotkey::Hint() const
{
    QString keys;
    if (Ctrl)
        keys += QStringLiteral("+ Ctrl ");
    if (Alt)
        keys += QStringLiteral("+ Alt ");
    if (Shift)
        keys += QStringLiteral("+ Shift ");
    keys += QStringLiteral("+ ") + Letter;
    // keys reads "+ Ctrl + Alt + A"; mid(1) drops the leading '+' and keeps the space that follows
    // the label.
    return QStringLiteral("屏幕截图") + keys.mid(1);
}

QString SaveCapturedPicture(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QString path = AppPaths().ProgramDir + QStringLiteral("Clipboard.jpg");
    // The old file is removed first, so a failed write leaves no earlier picture at that path.
    QFile::remove(path);
    return safewrite::WriteImage(path, picture, "JPEG", 50) ? path : QString();
}
