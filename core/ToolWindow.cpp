/*
 * Base for top-level tool windows that register under a key, so that a later request for the same
 * key can bring the open window forward. The registration lasts until close or destruction,
 * whichever comes first. WM_SETFOCUS and WM_CLOSE are answered here, and other window messages go
 * to HandleWindowMessage.
 */
#include "core/ToolWindow.h"

#include "core/DataModule.h"
#include "platform/WindowMessages.h"

#include <QCloseEvent>

TToolWindow::TToolWindow(const QString& key, QWidget* owner) : QWidget(owner, Qt::Window), m_key(key)
{
    // Closing destroys the window, so the destructor runs after closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    if (!m_key.isEmpty() && DataModule1) {
        DataModule1->OpenWindows.Add(m_key, HandleOf(this));
        m_registered = true;
    }
}

TToolWindow::~TToolWindow() { Unregister(); }

// m_registered makes this idempotent: the entry is removed once, at close, and the destructor's
// call then does nothing.
void TToolWindow::Unregister()
{
    if (m_registered && DataModule1)
        DataModule1->OpenWindows.Remove(m_key, HandleOf(this));
    m_registered = false;
}

void TToolWindow::closeEvent(QCloseEvent* event)
{
    Unregister();
    QWidget::closeEvent(event);
}

bool TToolWindow::HandleWindowMessage(TWindowMessageEvent&) { return false; }

bool TToolWindow::event(QEvent* event)
{
    if (DispatchWindowMessage(event, [this](TWindowMessageEvent& m) {
            if (m.message() == WM_SETFOCUS) {
                showNormal();
                raise();
                activateWindow();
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

// False when no window is registered for the key or when its handle no longer maps to a window.
bool FocusOpenWindow(const QString& key)
{
    if (!DataModule1)
        return false;
    const HWND handle = DataModule1->OpenWindows.Find(key);
    if (!handle || !WindowOf(handle))
        return false;
    SendMessage(handle, WM_SETFOCUS, 0, 0);
    return true;
}
