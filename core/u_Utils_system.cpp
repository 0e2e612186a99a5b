// Process and system routines of u_Utils: starting programs, library registration,
// idle time and the local address.
#include "core/u_Utils.h"

#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QNetworkInterface>
#include <QProcess>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

// Waits without a limit for the start and for the exit, and the child shares this process's
// standard input, output and error. It gives -1 when the path is not a file, when the start fails
// or when the child does not exit normally; otherwise it gives the child's exit code.
int RunAndWait(const QString& program, const QStringList& arguments)
{
    if (!QFileInfo(program).isFile())
        return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return -1;
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

// Returns at once; the started program keeps running independently of this process.
bool StartProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments, workingDirectory);
}

// Gives true when the library loads and exports DllRegisterServer, which is then called; that
// call's return value does not affect the result. The library is unloaded again before returning.
bool RegisterComServer(const QString& libraryPath)
{
    QLibrary library(libraryPath);
    if (!library.load())
        return false;
    using RegisterFn = long (*)();
    const auto entry = reinterpret_cast<RegisterFn>(library.resolve("DllRegisterServer"));
    if (entry)
        entry(); // its status is of no interest
    library.unload();
    return entry != nullptr;
}

namespace {

// The X display used for idle time, opened on first use and kept for the run.
Display* idleDisplay()
{
    // These statics are shared by every caller under the mutex. A missing DISPLAY or a failed
    // XOpenDisplay leaves display null, so the next call tries again. Once a display is open, the
    // extension answer is fixed for the whole run, and without the extension every call gives
    // null.
    static QMutex lock;
    static Display* display = nullptr;
    static bool hasExtension = false;
    QMutexLocker guard(&lock);
    if (!display) {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return nullptr;
        display = XOpenDisplay(nullptr);
        if (!display)
            return nullptr;
        int event = 0;
        int error = 0;
        hasExtension = XScreenSaverQueryExtension(display, &event, &error);
    }
    return hasExtension ? display : nullptr;
}

} // namespace

// Gives the milliseconds since the last user input, as the X screen-saver extension reports them.
// It gives 0 when there is no display or no extension, or when the query fails.
qint64 GetIdleTime()
{
    Display* display = idleDisplay();
    if (!display)
        return 0;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (!info)
        return 0;
    qint64 idle = 0;
    if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
        idle = qint64(info->idle);
    XFree(info);
    return idle;
}

// Gives the first IPv4 address of the first interface that is up, running and not a loopback, in
// the order allInterfaces lists them. It gives an empty string when there is none.
QString LocalIPv4()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress address = entry.ip();
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
                return address.toString();
        }
    }
    return {};
}

QString GetLocalIP()
{
    return LocalIPv4();
}
