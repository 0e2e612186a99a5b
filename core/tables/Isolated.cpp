// The child process of a library read: fork, limits, the reply through a pipe.
#include "core/tables/Isolated.h"
#include "core/tables/TableText.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Set when the code is built with AddressSanitizer, either by GCC's macro or by Clang's feature
// test. It leaves out the address-space limit in RunChild.
#define TAVIMO_TABLES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIMO_TABLES_ASAN 1
#endif
#endif

// The sanitizers' hook that a fuzzing run sets to save the input of a crash; a child clears it
// so that a library fault it survives is not reported as the parent's.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace tables::detail {

namespace {

using TWork = std::function<bool(QDataStream&, QString*)>;

// Writes until every byte is out, since a pipe write may take only part of the data. EINTR
// retries, and an error or a zero-byte write gives false.
bool WriteAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// The size of the child's address space now, so the memory limit counts only what it adds.
[[maybe_unused]] rlim_t CurrentAddressSpace()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    // The first field of statm is the program size in pages. The function gives 0 when the file
    // cannot be read, and the limit is then the budget alone.
    return rlim_t(strtoull(text, nullptr, 10)) * rlim_t(sysconf(_SC_PAGESIZE));
}

[[noreturn]] void RunChild(int fd, const TLimits& limits, const TWork& work)
{
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
    // Handlers the parent installed are dropped, so a crash signal ends the child and the parent
    // sees an abnormal end.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU, SIGPIPE})
        std::signal(sig, SIG_DFL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const rlim_t seconds = rlim_t(std::max(1, limits.readSeconds));
    // SIGXCPU, left at its default, ends the child after readSeconds of CPU time (at least 1). The
    // hard limit one second later is the fallback.
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#ifndef TAVIMO_TABLES_ASAN // the sanitizer's shadow memory needs more address space than any limit
    // The budget is added to what the child already maps: 300 MB mapped plus a readMemoryBytes of
    // 200 MB gives a limit of 500 MB. Budgets under 1 MiB are raised to 1 MiB.
    const rlim_t bytes = CurrentAddressSpace() + rlim_t(std::max<qint64>(limits.readMemoryBytes, 1 << 20));
    const rlimit memory{bytes, bytes};
    setrlimit(RLIMIT_AS, &memory);
#endif
    // Exit codes are 0 when the reply was written, 2 when the pipe write failed and 3 on an
    // exception. _exit skips the static destructors and atexit handlers inherited from the parent.
    // The parent treats any nonzero code as a failed read.
    int status = 3;
    try {
        QByteArray reply;
        QDataStream stream(&reply, QIODevice::WriteOnly);
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        QString error;
        const bool ok = work(out, &error);
        // RunIsolated reads the reply back in this order: ok, error, payload.
        stream << ok << error << payload;
        status = WriteAll(fd, reply.constData(), reply.size()) ? 0 : 2;
    } catch (...) {
        status = 3;
    }
    ::_exit(status);
}

bool RunIsolated(const TLimits& limits, const TWork& work, QByteArray& payload, QString* error)
{
    int fds[2];
    // Close-on-exec keeps both ends out of any program either process starts.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        SetError(error, QStringLiteral("无法读取文件(无法连接读取程序)"));
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        SetError(error, QStringLiteral("无法读取文件(无法启动读取程序)"));
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The work runs on the child's copy of the parent's memory, so references captured by the
        // callers' lambdas stay valid there.
        RunChild(fds[1], limits, work);
    }
    ::close(fds[1]);
    // The parent's write end is closed first. Otherwise the pipe would never reach end of file and
    // the loop would stop only at the time bound.
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // The wall-clock bound is in milliseconds: a readSeconds of 5 gives 5000, and 0 or less counts
    // as 1 second.
    const qint64 bound = qint64(std::max(1, limits.readSeconds)) * 1000;
    bool timedOut = false, cancelled = false;
    char chunk[65536];
    for (;;) {
        const qint64 left = bound - clock.elapsed();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (Cancelled(limits, nullptr)) {
            cancelled = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // Each wait lasts at most 200 ms, so a cancellation is noticed within that time.
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left, 200)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(fds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file means the child closed its end. The pipe is drained before waitpid, so a
        // child blocked on a full pipe can still finish.
        if (n <= 0)
            break;
        reply.append(chunk, n);
    }
    ::close(fds[0]);
    // Only a child that overran the bound or was cancelled is killed. The waitpid below reaps it
    // either way, so no zombie is left.
    if (timedOut || cancelled)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Cancellation takes precedence over every other outcome, even a child that finished.
    if (cancelled) {
        SetError(error, CancelledText());
        return false;
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        SetError(error, timedOut ? QStringLiteral("无法读取文件(读取时间过长)")
                                 : QStringLiteral("无法读取文件(读取程序意外中止)"));
        return false;
    }
    QDataStream stream(reply);
    bool ok = false;
    QString childError;
    stream >> ok >> childError >> payload;
    // An empty or cut-short reply leaves the stream in a failed state.
    if (stream.status() != QDataStream::Ok) {
        SetError(error, QStringLiteral("无法读取文件(读取程序没有应答)"));
        return false;
    }
    if (!ok)
        SetError(error, childError);
    return ok;
}

} // namespace

bool ReadIsolated(const TLimits& limits, const std::function<bool(TTable&, QString*)>& work, TTable& out,
                  QString* error)
{
    out = {};
    QByteArray payload;
    const bool ok = RunIsolated(
        limits,
        [&](QDataStream& stream, QString* childError) {
            TTable table;
            if (!work(table, childError))
                return false;
            stream << table.columns << quint64(table.rows.size());
            for (const QStringList& row : table.rows)
                stream << row;
            return true;
        },
        payload, error);
    if (!ok)
        return false;
    QDataStream stream(payload);
    quint64 count = 0;
    stream >> out.columns >> count;
    // The reservation is capped at maxRows so that a damaged count cannot reserve huge memory. The
    // loop still reads up to count rows.
    out.rows.reserve(size_t(std::min<quint64>(count, quint64(limits.maxRows))));
    for (quint64 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QStringList row;
        stream >> row;
        out.rows.push_back(std::move(row));
    }
    // A count larger than the number of rows sent runs the stream past its end. out is then
    // cleared so that no partial table is returned.
    if (stream.status() != QDataStream::Ok) {
        out = {};
        SetError(error, QStringLiteral("无法读取文件(读取程序的应答有误)"));
        return false;
    }
    return true;
}

bool ListIsolated(const TLimits& limits, const std::function<bool(QStringList&, QString*)>& work,
                  QStringList& names, QString* error)
{
    names.clear();
    QByteArray payload;
    const bool ok = RunIsolated(
        limits,
        [&](QDataStream& stream, QString* childError) {
            QStringList list;
            if (!work(list, childError))
                return false;
            stream << list;
            return true;
        },
        payload, error);
    if (!ok)
        return false;
    QDataStream stream(payload);
    stream >> names;
    return stream.status() == QDataStream::Ok;
}

} // namespace tables::detail
