/*
 * Tests the client's start-up: folder creation under a temporary program folder, gate settings
 * kept in the global ini file, checks on account folder names, the data module's skin loading and
 * shutdown, and the built program run as a child process. Each test builds a TempHome first, so
 * that TAVIMO_HOME names a fresh tree, and calls InitAppFolders before it reads AppPaths. The
 * process tests pass the same variable to the child and then check its exit code, its output, its
 * lock file and its /proc name.
 */
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "platform/ClientLock.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Points the program folder at a fresh temporary tree for one test.
struct TempHome {
    // Removed with its tree when TempHome is destroyed, after the destructor body has run.
    QTemporaryDir dir;
    TempHome() { qputenv("TAVIMO_HOME", dir.path().toUtf8()); }
    ~TempHome()
    {
        qunsetenv("TAVIMO_HOME");
        // InitAppFolders moves the working directory into the program folder, so it is moved out
        // again before the temporary tree is deleted.
        QDir::setCurrent(QDir::tempPath());
    }
    QString path(const QString& rel) const { return dir.filePath(rel); }
};

QString programPath()
{
    // The TAVIMO_BIN_DIR macro also locates the shipped skins that later tests copy.
    return QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/tavimouc");
}

// The dynamic loader a program names (its PT_INTERP), as debuggers and wrappers start it.
QString loaderOf(const QString& program)
{
    // The whole file is read into memory, and header fields are copied out of that buffer with
    // memcpy rather than read in place.
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    Elf64_Ehdr header;
    // A file too short for a 64-bit ELF header gives an empty result, which the locale test treats
    // as a failure.
    if (bytes.size() < qsizetype(sizeof header))
        return {};
    memcpy(&header, bytes.constData(), sizeof header);
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr entry;
        // Entry i starts at e_phoff + i × e_phentsize; with an offset of 64 and entries of 56
        // bytes, entry 2 starts at byte 176.
        const qsizetype at = qsizetype(header.e_phoff) + qsizetype(i) * header.e_phentsize;
        // An entry that would run past the end of the file ends the search empty instead of
        // reading beyond the buffer.
        if (at + qsizetype(sizeof entry) > bytes.size())
            return {};
        memcpy(&entry, bytes.constData() + at, sizeof entry);
        // The interpreter path is stored NUL-terminated, so constData yields exactly the path
        // text.
        if (entry.p_type == PT_INTERP)
            return QString::fromLocal8Bit(
                bytes.mid(qsizetype(entry.p_offset), qsizetype(entry.p_filesz)).constData());
    }
    return {};
}

} // namespace

TEST(Startup, CreatesTheFiveFoldersAndEntersTheProgramFolder)
{
    TempHome home;
    QString error;
    ASSERT_TRUE(InitAppFolders(&error)) << error.toStdString();
    for (const char* folder : {"skins", "temp", "backup", "Addins", "config"})
        EXPECT_TRUE(QFileInfo(home.path(folder)).isDir()) << folder;
    EXPECT_FALSE(QFileInfo::exists(home.path("data"))); // data/ is shipped, never created
    // currentPath has no trailing slash, while ProgramDir ends with one.
    EXPECT_EQ(QDir::currentPath() + u'/', AppPaths().ProgramDir);
    EXPECT_EQ(AppPaths().GlobalConfigPath, AppPaths().ProgramDir + "config/Im.ini");
    EXPECT_EQ(AppPaths().PhraseDbPath, AppPaths().ProgramDir + "data/data.mdb");
}

TEST(Startup, AFileInPlaceOfAFolderStopsTheStart)
{
    TempHome home;
    // A plain file named "temp" takes the place of the folder, so it cannot be created and the
    // error must name it.
    QFile blocker(home.path("temp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    EXPECT_FALSE(InitAppFolders(&error));
    EXPECT_TRUE(error.contains("temp"));
}

TEST(Startup, GateSettingsDefaultsAndOnlyOneMeansOn)
{
    TempHome home;
    ASSERT_TRUE(InitAppFolders());
    LoadGateSettings();
    EXPECT_FALSE(CurrentAccount().Server.UseGate);
    EXPECT_EQ(CurrentAccount().Server.GatePort, 9900);
    EXPECT_EQ(CurrentAccount().Server.ProxyClass, 0);
    // A stored value of 2 is not read as on; the reload below still gives false.
    TIniFile(AppPaths().GlobalConfigPath).WriteInteger("CurrentConfig", "UseGate", 2);
    LoadGateSettings();
    EXPECT_FALSE(CurrentAccount().Server.UseGate);
    // Non-ASCII text and the flag are round-tripped through SaveGateSettings and LoadGateSettings.
    CurrentAccount().Server.GateIp = QStringLiteral("网关.example");
    CurrentAccount().Server.UseGate = true;
    SaveGateSettings();
    LoadGateSettings();
    EXPECT_TRUE(CurrentAccount().Server.UseGate);
    EXPECT_EQ(CurrentAccount().Server.GateIp, QStringLiteral("网关.example"));
}

TEST(Startup, AccountNamesCannotLeaveTheProgramFolder)
{
    TempHome home;
    ASSERT_TRUE(InitAppFolders());
    // A valid name gives a subfolder of ProgramDir that ends with a slash.
    EXPECT_EQ(AccountFolder(QStringLiteral("张三")), AppPaths().ProgramDir + QStringLiteral("张三/"));
    // An empty name, dot names, either separator, a colon and an embedded NUL each give an empty
    // path instead of a folder.
    for (const QString& bad :
         {QString(), QStringLiteral(".."), QStringLiteral("."), QStringLiteral("../x"), QStringLiteral("a/b"),
          QStringLiteral("a\\b"), QStringLiteral("c:x"), QStringLiteral("a") + QChar(0)})
        EXPECT_TRUE(AccountFolder(bad).isEmpty()) << bad.toStdString();
}

TEST(Startup, MissingSkinEndsTheProgramWithCodeOne)
{
    TempHome home;
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVIMO_HOME", home.dir.path());
    env.insert("TAVIMO_AUTO_ANSWER", "1");
    // The offscreen platform lets the child's GUI start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(programPath(), {});
    // The child has 20 seconds to end; with no skin installed it should stop by itself.
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(program.readAllStandardError()).contains(QStringLiteral("改程序需要安装执行")));
}

TEST(Startup, DataModuleLoadsTheShippedSkinAndClosesChatWindowsFirst)
{
    TempHome home;
    ASSERT_TRUE(InitAppFolders());
    const QString shipped = QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/蓝色");
    QDir().mkpath(home.path("skins/蓝色"));
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        QFile::copy(shipped + u'/' + name, home.path("skins/蓝色/") + name);

    // Every skin message is answered with mrOk, so no dialog waits for input while the module
    // runs.
    TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
    {
        TDataModule1 module;
        ASSERT_TRUE(module.DataModuleCreate());
        EXPECT_TRUE(module.spSkinData1.IsLoaded());
        EXPECT_EQ(module.spSkinData1.Name(), QStringLiteral("蓝色"));

        // Logs its objectName when a WM_CLOSE message is dispatched to it, and reports every
        // dispatched message as handled; other events fall through to QObject::event.
        struct ChatWindow : QObject {
            QStringList* log;
            explicit ChatWindow(QStringList* l) : log(l) {}
            bool event(QEvent* e) override
            {
                return DispatchWindowMessage(e,
                                             [this](TWindowMessageEvent& m) {
                                                 if (m.message() == WM_CLOSE)
                                                     *log << objectName();
                                                 return true;
                                             }) ||
                       QObject::event(e);
            }
        };
        QStringList closed;
        ChatWindow first(&closed), second(&closed);
        first.setObjectName("first");
        second.setObjectName("second");
        module.TalkWindowHandles.Add(HandleOf(&first));
        module.TalkWindowHandles.Add(HandleOf(&second));
        // The windows are closed in the reverse order of Add, "second" before "first", and the
        // handle list is left empty.
        module.DataModuleDestroy();
        EXPECT_EQ(closed, (QStringList{"second", "first"}));
        EXPECT_EQ(module.TalkWindowHandles.Count(), 0);
    }
    // The responder is cleared so that later tests do not inherit it.
    TSkinMessage::SetResponder(nullptr);
}

// The client is started as a desktop, a terminal or a debugger starts it, under the locales people
// have: it comes up (its main window is shown and it holds its lock) in the process that was
// started, under the name the system gave that process, so that ps, top and pgrep -x know it.
TEST(Startup, TheClientComesUpInTheProcessStartedAndKeepsItsNameUnderEveryLocale)
{
    TempHome home;
    const QString shipped = QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/蓝色");
    ASSERT_TRUE(QDir().mkpath(home.path("skins/蓝色")));
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(shipped + u'/' + name, home.path("skins/蓝色/") + name));
    const QString loader = loaderOf(programPath());
    ASSERT_FALSE(loader.isEmpty());

    const struct {
        const char* name;
        // When lang or language is null, that variable stays unset, because the inherited values
        // were removed earlier.
        const char* lang; // nullptr: unset
        const char* language;
        bool throughLoader;
    } starts[] = {
        {"C.UTF-8", "C.UTF-8", nullptr, false},
        {"en_US.UTF-8", "en_US.UTF-8", "en_US:en", false},
        {"no LANG", nullptr, nullptr, false},
        {"zh_CN.UTF-8", "zh_CN.UTF-8", nullptr, false},
        {"C.UTF-8 through the dynamic loader", "C.UTF-8", nullptr, true},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Inherited locale variables are removed so that only the row's own settings reach the
        // child.
        for (const char* name : {"LC_ALL", "LANG", "LANGUAGE", "LC_TIME", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(name));
        if (start.lang)
            env.insert(QStringLiteral("LANG"), QString::fromLatin1(start.lang));
        if (start.language)
            env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(start.language));
        env.insert("TAVIMO_HOME", home.dir.path());
        env.insert("TAVIMO_AUTO_ANSWER", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess client;
        client.setProcessEnvironment(env);
        // Both output channels are merged so that the failure message below shows everything the
        // child wrote.
        client.setProcessChannelMode(QProcess::MergedChannels);
        const QString started = start.throughLoader ? loader : programPath();
        // Through the loader, the loader itself is the started file and receives the program path
        // as its argument.
        client.start(started, start.throughLoader ? QStringList{programPath()} : QStringList{});
        ASSERT_TRUE(client.waitForStarted(30000));
        const QString lock = clientlock::LockPath(home.dir.path());
        const auto lockHolder = [&] {
            QFile file(lock);
            // The first line of the lock file holds a process id; a missing or unreadable file
            // gives 0.
            return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed().toLongLong() : 0;
        };
        // Its lock is taken, and names the process, once its main window is shown; the wait
        // follows the process (up, or ended) rather than a clock.
        clienttest::WaitFor(
            [&] {
                // Ends when the child has exited or its lock is held with a process id; the limit
                // of INT_MAX makes the wait unbounded in time.
                return client.state() != QProcess::Running || (clientlock::IsHeld(lock) && lockHolder() != 0);
            },
            std::numeric_limits<int>::max());
        ASSERT_EQ(client.state(), QProcess::Running)
            << "exit code " << client.exitCode() << ": " << client.readAll().toStdString();
        // The lock names the process that was started, not some other process.
        EXPECT_EQ(lockHolder(), client.processId());
        QFile comm(QStringLiteral("/proc/%1/comm").arg(client.processId()));
        ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
        // The system names a process after the file it started, cut to 15 bytes.
        EXPECT_EQ(QString::fromLocal8Bit(comm.readAll().trimmed()), QFileInfo(started).fileName().left(15));
        // The quit request waits up to 10 seconds, and the child is then expected to end with code
        // 4.
        EXPECT_EQ(clientlock::RequestQuit(home.dir.path(), 10000), clientlock::QuitResult::Ended);
        ASSERT_TRUE(client.waitForFinished(30000));
        EXPECT_EQ(client.exitCode(), 4);
    }
}
