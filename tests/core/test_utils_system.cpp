/*
 * Runs the process, system and network helpers of u_Utils against the real system: a shell started
 * with awkward arguments, libraries loaded by path, the machine's own address, and the idle time
 * read from an X server. A private display started through PrivateDisplay gives the idle-time test
 * a known server. That test is skipped where the server cannot start.
 */
#include "core/u_Utils.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(UtilsProcess, RunAndWaitPassesArgumentsUnchangedAndReturnsExitCode)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("arg.txt");
    const QString tricky = QStringLiteral("a b  \"c d\" 'e' $HOME `x` ; 中文");
    // The script writes its first argument byte for byte and ends with code 42.
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2\"; exit 42", "sh", tricky, out}), 42);
    EXPECT_EQ(QString::fromUtf8(readAll(out)), tricky);
    // A process killed by a signal gives -1, as do a missing program and a folder.
    EXPECT_EQ(RunAndWait("/bin/sh", {"-c", "kill -9 $$"}), -1); // crashed
    EXPECT_EQ(RunAndWait(dir.filePath("missing-program")), -1);
    EXPECT_EQ(RunAndWait(dir.path()), -1); // a folder is no program
}

TEST(UtilsProcess, StartProgramDoesNotWait)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("started.txt");
    const QString blanks = QStringLiteral("x \"y\" z");
    ASSERT_TRUE(StartProgram(
        "/bin/sh", {"-c", "printf '%s' \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh", blanks, out}));
    // StartProgram returns before the script has run, so the test polls for up to 30 s.
    ASSERT_TRUE(clienttest::WaitWithoutEvents([&] { return QFile::exists(out); }, 30000));
    EXPECT_EQ(QString::fromUtf8(readAll(out)), blanks);
    EXPECT_FALSE(StartProgram(dir.filePath("missing-program")));
}

TEST(UtilsSystem, RegisterComServerNeedsTheEntry)
{
    EXPECT_FALSE(RegisterComServer("/no/such/library.so"));
    EXPECT_FALSE(RegisterComServer("libz.so.1")); // loads, but has no DllRegisterServer
}

TEST(UtilsSystem, LocalAddressIsNeverLoopback)
{
    const QString ip = LocalIPv4();
    if (!ip.isEmpty()) {
        QHostAddress address;
        ASSERT_TRUE(address.setAddress(ip));
        EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(address.isLoopback());
    }
    // GetLocalIP gives the same text as LocalIPv4, including when it is empty.
    EXPECT_EQ(GetLocalIP(), ip);
}

TEST(UtilsSystem, IdleTimeFromXServerOrZeroWithoutDisplay)
{
    // Without DISPLAY no server can be reached, and the idle time is 0.
    qunsetenv("DISPLAY");
    EXPECT_EQ(GetIdleTime(), 0);

    // A private X server: the idle time grows while nobody types.
    PrivateDisplay display;
    if (!display.start())
        TAVIMO_SKIP_WITHOUT("Xvfb cannot start");
    const qint64 first = GetIdleTime();
    // With no input on the private server, the idle time must grow by at least 200 within the 30 s
    // wait.
    EXPECT_TRUE(clienttest::WaitWithoutEvents([&] { return GetIdleTime() - first >= 200; }, 30000));
}
