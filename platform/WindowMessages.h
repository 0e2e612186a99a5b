#pragma once
// Window messages between the program's windows. A window is any QObject (usually a
// QWidget); it has a numeric handle so that lists can keep it as decimal text.
// SendMessage delivers synchronously, PostMessage through the event queue. A record
// passed with a message belongs to the receiver: it takes it with TakeRecord, and a
// record nobody took is freed with the message.
#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

using HWND = quintptr;
using WPARAM = quintptr;
using LPARAM = qintptr;

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_SETFOCUS = 0x0007;
constexpr unsigned WM_USER = 0x0400;

constexpr unsigned WM_REFRESH_TREES = WM_USER + 21;
constexpr unsigned WM_TRAY_BLINK = WM_USER + 38;
constexpr unsigned WM_ADD_RECEIVERS = WM_USER + 41;
constexpr unsigned WM_MEETING_MESSAGE = WM_USER + 42;
constexpr unsigned WM_NEW_MESSAGE = WM_USER + 43;
constexpr unsigned WM_OPEN_TALK = WM_USER + 45;
constexpr unsigned WM_START_SEND_FILE = WM_USER + 46;
constexpr unsigned WM_FACE_SELECTED = WM_USER + 47;
constexpr unsigned WM_MEETING_REMOVED = WM_USER + 48;
constexpr unsigned WM_SEND_RESULT = WM_USER + 49;
constexpr unsigned WM_HIDE_POPUP = WM_USER + 50;
constexpr unsigned WM_MEETING_MEMBERS = WM_USER + 51;
constexpr unsigned WM_PICTURE_SELECTED = WM_USER + 52;
constexpr unsigned WM_PICTURE_CHANGED = WM_USER + 53;
constexpr unsigned WM_TRANSFER_STATUS = WM_USER + 54;
constexpr unsigned WM_SMS_WINDOW_COMMAND = WM_USER + 55;
constexpr unsigned WM_SHAKE = WM_USER + 56;
constexpr unsigned WM_SKIN_CHANGED = WM_USER + 57;
constexpr unsigned WM_SEND_TIMEOUT = WM_USER + 58;
constexpr unsigned WM_HANDSET_EVENT = WM_USER + 59;
constexpr unsigned WM_SEND_OFFLINE = WM_USER + 60;
constexpr unsigned WM_TRANSFER_QUERY = WM_USER + 61;
constexpr unsigned WM_SETTINGS_SAVED = WM_USER + 62; // the settings dialog saved its general page

// Type-erased owner of the record a message carries.
struct TMessageRecordBase {
    virtual ~TMessageRecordBase() = default;
};
template <class T> struct TMessageRecord : TMessageRecordBase {
    explicit TMessageRecord(std::unique_ptr<T> r) : record(std::move(r)) {}
    std::unique_ptr<T> record;
};

// The event that carries one window message.
class TWindowMessageEvent : public QEvent {
public:
    static QEvent::Type eventType();

    TWindowMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam,
                        std::unique_ptr<TMessageRecordBase> record = {});

    unsigned message() const { return m_msg; }
    WPARAM wParam() const { return m_wParam; }
    LPARAM lParam() const { return m_lParam; }
    // The value a synchronous sender gets back.
    LPARAM result = 0;

    // Takes the record passed with the message (once); empty when there is none or
    // it is of another type.
    template <class T> std::unique_ptr<T> TakeRecord()
    {
        if (auto* holder = dynamic_cast<TMessageRecord<T>*>(m_record.get()))
            return std::move(holder->record);
        return nullptr;
    }
    bool hasRecord() const { return m_record != nullptr; }

private:
    unsigned m_msg;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::unique_ptr<TMessageRecordBase> m_record;
};

// The handle of a window, made on first use; 0 for nullptr.
HWND HandleOf(QObject* window);
// The window of a handle, or nullptr when it no longer exists.
QObject* WindowOf(HWND handle);
inline QString HandleText(QObject* window)
{
    return QString::number(HandleOf(window));
}

// Delivers at once and returns the receiver's result (0 when the window is gone).
LPARAM SendMessage(HWND window, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues the message; false when the window is gone.
bool PostMessage(HWND window, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);

// The same with a record the receiver takes over.
template <class T> LPARAM SendRecord(HWND window, unsigned msg, std::unique_ptr<T> record, WPARAM wParam = 0);
template <class T> bool PostRecord(HWND window, unsigned msg, std::unique_ptr<T> record, WPARAM wParam = 0);

namespace detail {
LPARAM sendEvent(HWND window, TWindowMessageEvent& event);
bool postEvent(HWND window, std::unique_ptr<TWindowMessageEvent> event);
} // namespace detail

template <class T> LPARAM SendRecord(HWND window, unsigned msg, std::unique_ptr<T> record, WPARAM wParam)
{
    TWindowMessageEvent event(msg, wParam, 0, std::make_unique<TMessageRecord<T>>(std::move(record)));
    return detail::sendEvent(window, event);
}

template <class T> bool PostRecord(HWND window, unsigned msg, std::unique_ptr<T> record, WPARAM wParam)
{
    return detail::postEvent(window,
                             std::make_unique<TWindowMessageEvent>(
                                 msg, wParam, 0, std::make_unique<TMessageRecord<T>>(std::move(record))));
}

// Mix-in for windows: routes window-message events to one virtual handler.
// Usage: override QObject::event and call DispatchWindowMessage first.
bool DispatchWindowMessage(QEvent* event, const std::function<bool(TWindowMessageEvent&)>& handler);
