#pragma once
// A FIFO nobody writes to: opening it for reading waits until a writer comes, which is what a
// hung file looks like to a reader. So that a test of code that still opens it fails instead of
// hanging, from `release` on a writer comes (and closes it at once, the reader sees an empty
// file) whenever a reader waits on it, until the test ends. Released() tells whether one did:
// the time alone, which a busy machine stretches, releases nothing.
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace clienttest {

class TStuckFifo {
public:
    explicit TStuckFifo(QString path, std::chrono::seconds release = std::chrono::seconds(20))
        : m_path(std::move(path))
    {
        m_made = ::mkfifo(QFile::encodeName(m_path).constData(), 0600) == 0;
        m_releaser = std::thread([this, release] {
            std::unique_lock lock(m_mutex);
            if (m_done.wait_for(lock, release, [this] { return m_ended; }))
                return;
            // A writer that does not wait finds the FIFO only while a reader has it open.
            while (!m_ended) {
                const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_released = true;
                    ::close(fd);
                }
                m_done.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_ended; });
            }
        });
    }
    ~TStuckFifo()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        m_done.notify_all();
        m_releaser.join();
        ::unlink(QFile::encodeName(m_path).constData());
    }
    bool Made() const { return m_made; }
    const QString& Path() const { return m_path; }
    // True once the writer had to come: the code under test was stuck on the FIFO.
    bool Released()
    {
        std::lock_guard lock(m_mutex);
        return m_released;
    }

private:
    QString m_path;
    bool m_made = false;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_ended = false;
    bool m_released = false;
    std::thread m_releaser;
};

} // namespace clienttest
