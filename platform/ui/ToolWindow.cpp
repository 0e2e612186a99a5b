/*
 * Tool windows that record themselves in the open-windows registry under their key while open, so
 * that FocusOpenWindow can find one and send it WM_SETFOCUS instead of another being made. The
 * constructor adds the entry only for a non-empty key with a registry present, and m_registered
 * remembers that. Unregister runs from closeEvent and again from the destructor (WA_DeleteOnClose
 * deletes the window after closing), removing the entry at most once. event() restores and brings
 * forward on WM_SETFOCUS, closes on WM_CLOSE, and passes other messages to HandleWindowMessage.
 */
#include "platform/ui/ToolWindow.h"

#include "platform/WindowMessages.h"
#include "platform/WindowRegistry.h"
#include "platform/ui/WindowPlacement.h"

#include <QCloseEvent>

TToolWindow::TToolWindow(const QString& key, QWidget* owner) : QWidget(owner, Qt::Window), m_key(key)
{
    setAttribute(Qt::WA_DeleteOnClose);
    if (TWindowRegistry* openWindows = OpenWindowsRegistry(); !m_key.isEmpty() && openWindows) {
        openWindows->Add(m_key, HandleOf(this));
        m_registered = true;
    }
}

TToolWindow::~TToolWindow()
{
    Unregister();
}

void TToolWindow::Unregister()
{
    TWindowRegistry* openWindows = OpenWindowsRegistry();
    if (m_registered && openWindows)
        openWindows->Remove(m_key, HandleOf(this));
    // Cleared whether or not a registry was found, so the destructor's call after closeEvent
    // removes nothing a second time.
    m_registered = false;
}

void TToolWindow::closeEvent(QCloseEvent* event)
{
    Unregister();
    QWidget::closeEvent(event);
}

bool TToolWindow::HandleWindowMessage(TWindowMessageEvent&)
{
    return false;
}

bool TToolWindow::event(QEvent* event)
{
    if (DispatchWindowMessage(event, [this](TWindowMessageEvent& m) {
            if (m.message() == WM_SETFOCUS) {
                showNormal(); // restored, as a window focused this way always was
                placement::BringForward(this);
                return true;
            }
            if (m.message() == WM_CLOSE) {
                close();
                return true;
            }
            return HandleWindowMessage(m);
        }))
        return true;
    return QWidget::event(event);
}

bool FocusOpenWindow(const QString& key)
{
    TWindowRegistry* openWindows = OpenWindowsRegistry();
    if (!openWindows)
        return false;
    const HWND handle = openWindows->Find(key);
    // A registered handle that WindowOf maps to no widget counts as no open window, so the caller
    // makes a new one.
    if (!handle || !WindowOf(handle))
        return false;
    SendMessage(handle, WM_SETFOCUS, 0, 0);
    return true;
}
