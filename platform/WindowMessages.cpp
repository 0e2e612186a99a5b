/*
 * Gives each QObject window a numeric handle and delivers window messages to it as Qt events.
 * HandleOf issues handles from one counter and records each pair in two maps under one mutex.
 * WindowOf resolves a handle back to its window, and the window's destruction drops both entries.
 * Send calls build the event on the stack and read its result, post calls hand a heap event to the
 * queue, and a receiver recognises the event type through DispatchWindowMessage.
 */
#include "platform/WindowMessages.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>

namespace {

// Guards both maps, which are read and changed by HandleOf, WindowOf and the destroyed callback.
QMutex g_handleLock;
QHash<QObject*, HWND> g_handles;
QHash<HWND, QPointer<QObject>> g_windows;
// Handles are issued from here upward and never handed out twice, so a stale handle text resolves
// to no window rather than to another one.
HWND g_nextHandle = 0x1000;

} // namespace

QEvent::Type TWindowMessageEvent::eventType()
{
    // Registered on the first call only, so every window-message event shares one type value.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TWindowMessageEvent::TWindowMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam,
                                         std::unique_ptr<TMessageRecordBase> record)
    : QEvent(eventType()), m_msg(msg), m_wParam(wParam), m_lParam(lParam), m_record(std::move(record))
{
}

HWND HandleOf(QObject* window)
{
    if (!window)
        return 0;
    QMutexLocker lock(&g_handleLock);
    if (auto it = g_handles.constFind(window); it != g_handles.constEnd())
        return it.value();
    const HWND handle = g_nextHandle++;
    g_handles.insert(window, handle);
    g_windows.insert(handle, QPointer<QObject>(window));
    // When the window is destroyed both entries go, so a later WindowOf of this handle returns
    // nullptr.
    QObject::connect(window, &QObject::destroyed, [window, handle] {
        QMutexLocker inner(&g_handleLock);
        g_handles.remove(window);
        g_windows.remove(handle);
    });
    return handle;
}

QObject* WindowOf(HWND handle)
{
    QMutexLocker lock(&g_handleLock);
    // QPointer gives nullptr both for an unknown handle (the default value) and for an object
    // already destroyed.
    return g_windows.value(handle).data();
}

LPARAM detail::sendEvent(HWND window, TWindowMessageEvent& event)
{
    QObject* target = WindowOf(window);
    if (!target)
        return 0;
    QCoreApplication::sendEvent(target, &event);
    // The receiver writes result while handling the event; a receiver that never sets it gives 0.
    return event.result;
}

bool detail::postEvent(HWND window, std::unique_ptr<TWindowMessageEvent> event)
{
    QObject* target = WindowOf(window);
    if (!target)
        return false; // the record goes with the event
    QCoreApplication::postEvent(target, event.release());
    return true;
}

LPARAM SendMessage(HWND window, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    TWindowMessageEvent event(msg, wParam, lParam);
    return detail::sendEvent(window, event);
}

bool PostMessage(HWND window, unsigned msg, WPARAM wParam, LPARAM lParam)
{
    return detail::postEvent(window, std::make_unique<TWindowMessageEvent>(msg, wParam, lParam));
}

bool DispatchWindowMessage(QEvent* event, const std::function<bool(TWindowMessageEvent&)>& handler)
{
    if (event->type() != TWindowMessageEvent::eventType())
        return false;
    // Returns true for any window-message event once the handler has run, whatever the handler
    // returned.
    auto& message = static_cast<TWindowMessageEvent&>(*event);
    handler(message);
    return true;
}
