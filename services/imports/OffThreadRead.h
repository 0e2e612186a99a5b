#pragma once
// Reads of outside files off the window's thread. The read runs on a worker with a cancel flag
// while the window's thread waits in an event loop (windows keep painting) behind a small
// window-modal progress window, "正在读取..." with 取消, shown once the read takes a moment.
// 取消 sets the flag; the table readers stop at their next check (a child reader is killed).
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>

class QProgressDialog;
class QWidget;

namespace imports {

// The name a thread that reads an outside file goes by while it reads (ps -L, a debugger).
inline constexpr char ReadThreadName[] = "qv-read";
// Names the calling thread so.
void NameReadThread();

// The progress window of a read off the window's thread: window-modal over parent, "正在读取..."
// (what) with 取消, shown once the read has taken a moment; 取消 calls cancelled and closes it.
// The window goes with this object.
class TReadProgress {
public:
    TReadProgress(QWidget* parent, const QString& what, std::function<void()> cancelled);
    ~TReadProgress();
    TReadProgress(const TReadProgress&) = delete;
    TReadProgress& operator=(const TReadProgress&) = delete;

private:
    QPointer<QProgressDialog> m_dialog; // the parent may go first, taking it along
};

// Runs read(cancel) on a worker and returns when it has ended; what it returned, false when
// the user cancelled it. read must not touch windows or the database: it only reads. A read
// that has not stopped a moment after 取消 (or when the program quits) is left to end on its
// own, so read owns everything it touches: it captures by value (shared results included),
// never a reference to the caller's locals.
// ended (when given) tells whether the read has ended, so that what it wrote may be used.
// An exception the read throws (memory running out included) ends it with false and the
// reason for the user in failure (when given); see tables::GuardedRead.
bool ReadOffThread(QWidget* parent, const QString& what,
                   const std::function<bool(const std::atomic<bool>& cancel)>& read, bool* ended = nullptr,
                   QString* failure = nullptr);

// The same for a read that fills out: it fills a copy of its own, moved into out once the read
// has ended (also when it failed, so its error can be told); a read left behind changes nothing.
// A read ended by an exception leaves out empty, with the reason in out.second when out is a
// pair whose second member is the read's error text.
template <class T>
bool ReadOffThread(QWidget* parent, const QString& what, T& out,
                   std::type_identity_t<std::function<bool(const std::atomic<bool>& cancel, T& result)>> read)
{
    auto result = std::make_shared<T>(std::move(out));
    bool ended = false;
    QString failure;
    const bool ok = ReadOffThread(
        parent, what,
        [result, read = std::move(read)](const std::atomic<bool>& cancel) { return read(cancel, *result); },
        &ended, &failure);
    out = ended && failure.isEmpty() ? std::move(*result) : T();
    if constexpr (requires { out.second = failure; })
        if (!failure.isEmpty())
            out.second = failure;
    return ok;
}

} // namespace imports
