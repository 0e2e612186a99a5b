#include "core/WriteLog.h"

#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

QString TWriteLog::LogNameFor(const QString& programPath)
{
    const QFileInfo info(programPath);
    QString base = info.path() + u'/' + info.completeBaseName();
    if (info.suffix().isEmpty())
        base = info.path() + u'/' + info.fileName();
    return base + QStringLiteral(".logod");
}

TWriteLog::TWriteLog()
    : m_path(
          LogNameFor(programfolder::Path() + QFileInfo(QCoreApplication::applicationFilePath()).fileName()))
{
}

TWriteLog::TWriteLog(QString path) : m_path(std::move(path)) {}

TWriteLog::~TWriteLog()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_writer.joinable())
        m_writer.join(); // it writes what waits before it ends
}

void TWriteLog::Add(const QString& text)
{
    AddLines(QStringList{text});
}

void TWriteLog::AddLines(const QStringList& texts)
{
    if (texts.isEmpty())
        return;
    const QString stamp =
        AppClock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("\t ");
    std::vector<QByteArray> lines;
    lines.reserve(std::size_t(texts.size()));
    for (const QString& text : texts)
        lines.push_back(gbk::encode(stamp + text + QStringLiteral("\r\n")));
    std::lock_guard lock(m_lock);
    if (m_stop)
        return; // the log has ended
    const bool idle = m_pending.empty();
    for (QByteArray& line : lines)
        m_pending.push_back(std::move(line));
    m_added += lines.size();
    if (!m_writer.joinable())
        m_writer = std::thread([this] { Run(); });
    if (idle)
        m_wake.notify_one();
}

void TWriteLog::Flush()
{
    std::unique_lock lock(m_lock);
    const quint64 target = m_added;
    ++m_flushing;
    m_wake.notify_one(); // a gathering writer writes at once
    m_written.wait(lock, [&] { return m_done >= target; });
    --m_flushing;
}

void TWriteLog::Run()
{
    pthread_setname_np(pthread_self(), "log");
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_pending.empty(); });
        if (m_pending.empty())
            break; // ended, and everything is written
        // Lines come in bursts (a request, its reply and what they cause, a moment apart):
        // what follows within a moment joins this write, so a burst wakes the writer twice
        // instead of once a line.
        m_wake.wait_for(lock, std::chrono::milliseconds(GatherMs),
                        [this] { return m_stop || m_flushing > 0; });
        std::vector<QByteArray> batch;
        batch.swap(m_pending);
        const quint64 upTo = m_added;
        lock.unlock();
        WriteOut(batch);
        lock.lock();
        m_done = upTo;
        m_written.notify_all();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

namespace {

void WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a full disk drops the rest of the batch
        data += n;
        left -= n;
    }
}

} // namespace

bool TWriteLog::EnsureOpen()
{
    const QByteArray name = QFile::encodeName(m_path);
    if (m_fd >= 0) {
        struct stat onDisk {};
        struct stat held {};
        if (::stat(name.constData(), &onDisk) == 0 && ::fstat(m_fd, &held) == 0 &&
            onDisk.st_ino == held.st_ino && onDisk.st_dev == held.st_dev)
            return true;
        ::close(m_fd); // moved or deleted: the next line goes to a new file
        m_fd = -1;
    }
    m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

void TWriteLog::WriteOut(const std::vector<QByteArray>& lines)
{
    if (!EnsureOpen())
        return; // a log that cannot be opened drops the lines
    struct stat st {};
    if (::fstat(m_fd, &st) != 0)
        return;
    qint64 size = st.st_size;
    QByteArray chunk;
    for (const QByteArray& line : lines) {
        // Line by line as if each were written alone: a file past the limit is emptied first.
        if (size > MaxSize) {
            WriteAll(m_fd, chunk);
            chunk.clear();
            if (::ftruncate(m_fd, 0) != 0)
                return;
            size = 0;
        }
        chunk += line;
        size += line.size();
    }
    WriteAll(m_fd, chunk);
}

TWriteLog& AppLog()
{
    static TWriteLog log;
    return log;
}
