#include "services/imports/OffThreadRead.h"

#include "core/tables/GuardedRead.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <limits>
#include <memory>
#include <optional>
#include <pthread.h>
#include <thread>

namespace imports {

namespace {

constexpr int kShowAfterMs = 400; // a quick read shows no progress window at all
constexpr int kPollMs = 10;       // how often the waiting loop looks whether the read has ended
constexpr int kAbandonMs = 1500;  // a cancelled read that has not stopped by then is left behind

// What the worker and the waiting window share; the worker keeps it alive when it is left behind.
struct TRead {
    std::function<bool(const std::atomic<bool>& cancel)> read;
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    bool ok = false;
    QString failure; // the reason when the read ended by an exception
};

} // namespace

void NameReadThread()
{
    pthread_setname_np(pthread_self(), ReadThreadName);
}

TReadProgress::TReadProgress(QWidget* parent, const QString& what, std::function<void()> cancelled)
{
    auto* dialog = new QProgressDialog(what, QStringLiteral("取消"), 0, 0, parent);
    m_dialog = dialog;
    dialog->setObjectName(QStringLiteral("ReadProgress"));
    dialog->setWindowTitle(QStringLiteral("读取文件"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(std::numeric_limits<int>::max()); // shown by the timer below
    dialog->hide();
    // The dialog's own cancel() runs first: it hides the window and marks it cancelled.
    QObject::connect(dialog, &QProgressDialog::canceled, dialog,
                     [cancelled = std::move(cancelled)] { cancelled(); });
    QTimer::singleShot(kShowAfterMs, dialog, [dialog] {
        if (!dialog->wasCanceled())
            dialog->show();
    });
}

TReadProgress::~TReadProgress()
{
    delete m_dialog.data();
}

bool ReadOffThread(QWidget* parent, const QString& what,
                   const std::function<bool(const std::atomic<bool>& cancel)>& read, bool* ended,
                   QString* failure)
{
    auto state = std::make_shared<TRead>();
    state->read = read;
    QEventLoop loop;
    QElapsedTimer sinceCancel;
    std::optional<TReadProgress> progress(std::in_place, parent, what, [&] {
        state->cancel = true;
        sinceCancel.start();
    });
    // The loop ends when the read has, or when a cancelled read is still blocked (a file that
    // never answers) after a moment: the window goes on and the read is left to end alone.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (state->done || (sinceCancel.isValid() && sinceCancel.elapsed() >= kAbandonMs))
            loop.quit();
    });
    poll.start(kPollMs);
    std::thread worker([state] {
        NameReadThread();
        state->ok = tables::GuardedRead([&] { return state->read(state->cancel); }, &state->failure);
        state->read = nullptr; // what it holds goes on this thread, not at the last owner's
        state->done = true;
    });
    loop.exec(); // also ended when the program quits
    poll.stop();
    progress.reset();
    if (ended)
        *ended = state->done;
    if (state->done) {
        worker.join();
        if (failure)
            *failure = state->failure;
        return state->ok && !state->cancel;
    }
    // Cancelled, or the program is quitting: nobody waits for a read that may never end.
    state->cancel = true;
    worker.detach();
    return false;
}

} // namespace imports
