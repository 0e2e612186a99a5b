#pragma once
// Reads of outside files off the window's thread. The read runs on a worker with a cancel flag
// while the window's thread waits in an event loop (windows keep painting) behind a small
// window-modal progress window, "正在读取..." with 取消, shown once the read takes a moment.
// 取消 sets the flag; the table readers stop at their next check (a child reader is killed).
#include <QString>
#include <atomic>
#include <functional>

class QWidget;

namespace imports {

// Runs read(cancel) on a worker and returns when it has ended; what it returned, false when
// the user cancelled it. read must not touch windows or the database: it only reads.
bool ReadOffThread(QWidget* parent, const QString& what,
                   const std::function<bool(const std::atomic<bool>& cancel)>& read);

} // namespace imports
