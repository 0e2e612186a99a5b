#include "services/imports/OffThreadRead.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <limits>
#include <thread>

namespace imports {

namespace {

constexpr int kShowAfterMs = 400; // a quick read shows no progress window at all

} // namespace

bool ReadOffThread(QWidget* parent, const QString& what,
                   const std::function<bool(const std::atomic<bool>& cancel)>& read)
{
    std::atomic<bool> cancel{false};
    bool ok = false;
    QEventLoop loop;
    // On the heap and watched: the parent may go while the read is waited for, taking it along.
    auto* dialog = new QProgressDialog(what, QStringLiteral("取消"), 0, 0, parent);
    const QPointer<QProgressDialog> progress(dialog);
    dialog->setObjectName(QStringLiteral("ReadProgress"));
    dialog->setWindowTitle(QStringLiteral("读取文件"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    dialog->setMinimumDuration(std::numeric_limits<int>::max()); // shown by the timer below
    dialog->hide();
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [&] { cancel = true; });
    QTimer showLater;
    showLater.setSingleShot(true);
    QObject::connect(&showLater, &QTimer::timeout, dialog, [&] {
        if (!cancel && progress)
            progress->show();
    });
    showLater.start(kShowAfterMs);
    std::thread worker([&] {
        ok = read(cancel);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    delete progress.data();
    return ok && !cancel;
}

} // namespace imports
