// Whole update and add-in runs: a temporary installation is brought up to date from the
// test web server while a client stand-in holds the installation's client lock.
#include "UpdateTestSupport.h"
#include "filetransfer/UpdateZip.h"
#include "filetransfer/u_Qv_Http.h"
#include "platform/ClientLock.h"
#include "platform/IniFile.h"
#include "updater/UUpdate.h"
#include "updater/UpdateList.h"

#include "tests/support/client/Capabilities.h"
#include "tests/support/client/SmallDisk.h"

#include <QCryptographicHash>
#include <QSysInfo>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <zip.h>

using namespace updatetest;

namespace {

// A started program takes seconds to come up on a machine busy with many test programs: a
// wait for it follows the process (it is up, or it has ended) rather than a clock, and the
// test's own time limit ends one that hangs.
constexpr int ProcessStartMs = std::numeric_limits<int>::max();

// Waits until the client stand-in of an installation has logged its start or has ended.
bool startedIn(const QProcess& client, const QString& home)
{
    const auto started = [&] { return QFileInfo(home + "/standin.log").size() > 0; };
    waitFor([&] { return started() || client.state() == QProcess::NotRunning; }, ProcessStartMs);
    return started();
}

// One entry of an update list as the tests write it: Src is fetched from the server relative to
// the list, Dst is the place in the installation. In these tests a type of 0 is a plain file, 1 an
// archive that is unpacked, 2 a component to register, 4 a backup and 9 an item that ends the
// program.
struct ListItem {
    QString src, dst;
    int type = 0;
    QMap<QString, QString> extra; // further keys
};

// Writes the list in the INI layout the updater reads: a [list] section with Count and sections
// Item1 to ItemN.
void writeList(const QString& path, const QList<ListItem>& items)
{
    // The old file is removed first, so sections from an earlier, longer list cannot survive past
    // the new Count.
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).path());
    TIniFile ini(path);
    ini.WriteInteger("list", "Count", static_cast<int>(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const QString s = QStringLiteral("Item%1").arg(i + 1);
        ini.WriteString(s, "Src", items[i].src);
        ini.WriteString(s, "Dst", items[i].dst);
        ini.WriteInteger(s, "Type", items[i].type);
        // Extra keys go into the item's own section after Src, Dst and Type, so an extra key with
        // one of those names would overwrite it.
        for (auto it = items[i].extra.begin(); it != items[i].extra.end(); ++it)
            ini.WriteString(s, it.key(), it.value());
    }
}

// Makes a ZIP of entries "name:mode:text", where the text "*N" stands for N zero bytes.
// With `lie`, every entry claims to unpack to 10 bytes.
void makeZip(const QString& path, const QStringList& entries, bool lie = false)
{
    // The text is everything after the second colon, so it may itself contain colons; "*3001"
    // becomes 3001 zero bytes.
    QList<ZipEntry> zipped;
    for (const QString& e : entries) {
        const QString text = e.section(u':', 2);
        // The mode is read as octal: "755" gives 0755, that is 493.
        zipped.append({e.section(u':', 0, 0), e.section(u':', 1, 1).toInt(nullptr, 8),
                       text.startsWith(u'*') ? QByteArray(text.mid(1).toInt(), '\0') : text.toUtf8()});
    }
    // writeZip gets `lie` so the sizes recorded in the archive can differ from the real contents.
    ASSERT_TRUE(writeZip(path, zipped, lie)) << path.toStdString();
}

// Returns the bytes of one entry of an archive, or an empty array when the archive cannot be
// opened or has no such entry; an empty entry looks the same.
QByteArray zipEntry(const QString& archive, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray data;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            data.append(buf, static_cast<int>(n));
        zip_fclose(f);
    }
    // zip_discard closes the read-only archive without writing anything back.
    zip_discard(z);
    return data;
}

// Lower-case hex. goodItems puts the upper-case form in the list, and the first test still expects
// the run to succeed.
QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Every file of the installation outside the folders the updater works in, with content.
QMap<QString, QByteArray> snapshot(const Installation& home)
{
    // Keys are paths relative to the installation with '/' as separator, for example
    // "lib/data.txt". Two snapshots compare equal only if no file was added, removed or changed.
    QMap<QString, QByteArray> files;
    QDir root(home.path());
    // A std::function is used because the lambda calls itself for each subfolder.
    std::function<void(const QString&)> walk = [&](const QString& rel) {
        QDir dir(root.filePath(rel));
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString name = rel.isEmpty() ? info.fileName() : rel + '/' + info.fileName();
            // Only the top-level .update, temp and backup folders and standin.log are skipped.
            // Files ending in .logod are skipped at any depth.
            if (rel.isEmpty() &&
                QStringList{".update", "temp", "backup", "standin.log"}.contains(info.fileName()))
                continue;
            if (info.fileName().endsWith(".logod")) // the program log
                continue;
            if (info.isDir())
                walk(name);
            else
                files[name] = readFile(info.filePath());
        }
    };
    walk({});
    return files;
}

// Lets no file of this process grow past a size, as a full disk would (writes fail with EFBIG).
struct FileSizeLimit {
    // The old limit is kept for the destructor. SIGXFSZ is ignored, so a write past the limit
    // fails with EFBIG instead of killing the test process. Only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the signal's default action, so no write between the two can be
    // killed by SIGXFSZ.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, SIG_DFL);
    }
    rlimit saved{};
};

class UpdateRunTest : public ::testing::Test {
protected:
    // The old app.bin has only the owner's read, write and execute bits, so a test can check that
    // the execute bit survives replacement. pack.zip keeps data.txt inside a folder and 工具.sh with
    // mode 755.
    void SetUp() override
    {
        ASSERT_GT(server.port(), 0);
        ASSERT_TRUE(QFile::copy(standinProgram(), home.path("tavimouc")));
        ASSERT_TRUE(writeFile(home.path("app.bin"), "old program"));
        QFile(home.path("app.bin")).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(writeFile(home.path("lib/data.txt"), "old data"));
        ASSERT_TRUE(writeFile(web.filePath("app.bin"), "new program"));
        ASSERT_TRUE(writeFile(web.filePath("setup.sh"), "echo set up"));
        ASSERT_TRUE(writeFile(web.filePath("skip.bin"), "skipped"));
        makeZip(web.filePath("pack.zip"), {"inner/data.txt:644:new data", "工具.sh:755:echo tool"});
    }
    void TearDown() override
    {
        if (standin) {
            clientlock::RequestQuit(home.path(), 3000);
            standin->waitForFinished(3000);
        }
        // A restarted stand-in is not our child: end it through its lock too.
        clientlock::RequestQuit(home.path(), 3000);
    }

    void startStandin()
    {
        standin = std::make_unique<QProcess>();
        standin->start(home.path("tavimouc"), {});
        ASSERT_TRUE(startedIn(*standin, home.path()));
    }

    // A run on this thread, recording statuses and shell opens.
    std::unique_ptr<TUpdater> makeUpdater(TUpdateMode mode, const QString& listUrl)
    {
        // BackupStamp is fixed so that the backup archive's name can be predicted. EndPauseMs of 0
        // lets the run end without its pause.
        auto u = std::make_unique<TUpdater>(mode);
        u->ListUrl = listUrl;
        u->BackupStamp = "26-01-02 03:04:05";
        u->EndPauseMs = 0;
        u->OnStatus = [this](const TUpdateReport& r) { statuses << r.Text; };
        u->OnProgress = [this](const TUpdateReport& r) { progress << r.Text; };
        // Shell opens are only recorded, so no task is really run.
        u->OpenWithShell = [this](const QString& path) { opened << path; };
        // Ends the client through the installation's lock, the same way TearDown does.
        u->EndMainProgram = [this] { return clientlock::RequestQuit(home.path(), 5000); };
        u->StartMainProgram = [this] {
            // The restarted client is detached and runs in the installation folder, so it is not
            // this process's child.
            return QProcess::startDetached(home.path("tavimouc"), {}, home.path());
        };
        // The exit request is only recorded, so the run and the test go on after it.
        u->ExitProgram = [this](int code) { exitCodes << code; };
        return u;
    }

    // A list that succeeds on its own. Its order matters: the backup item comes before app.bin is
    // replaced. The tests read Item2 (app.bin), Item6 (setup.sh) and Item7 (skip.bin) by number.
    // Items with Downloaded=1 come out of an unpacked archive, which is why data.txt is matched by
    // name although it lies in a folder. The item with Updated=1 is downloaded but not installed.
    QList<ListItem> goodItems() const
    {
        return {
            {"", "app.bin", 4, {}}, // back up the old program
            {"app.bin", "app.bin", 0, {{"SHA256", sha256("new program").toUpper()}}},
            {"pack.zip", "update\\pack.zip", 1, {}},                 // unpacked into update/
            {"data.txt", "lib\\data.txt", 0, {{"Downloaded", "1"}}}, // comes from the archive
            {"工具.sh", "工具.sh", 0, {{"Downloaded", "1"}}},
            {"setup.sh", "setup.sh", 0, {{"NeedExecuteAfterUpdate", "1"}, {"Description", "安装组件"}}},
            {"skip.bin", "skip.bin", 0, {{"Updated", "1"}}},
            {"", "plugin.dll", 2, {}},
        };
    }

    // Files written under `web` are what the server serves.
    Installation home;
    QTemporaryDir web;
    HttpServer server{web.path()};
    std::unique_ptr<QProcess> standin;
    // Texts reported by the run, in the order they were reported.
    QStringList statuses, progress, opened;
    QList<int> exitCodes;
};

} // namespace

TEST_F(UpdateRunTest, UpdatesTheInstallationAndRestartsTheClient)
{
    writeList(web.filePath("files.ini"), goodItems());
    startStandin();
    auto u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
    u->Execute();

    EXPECT_TRUE(u->Succeeded()) << statuses.join('|').toStdString();
    EXPECT_EQ(statuses.first(), "开始");
    EXPECT_EQ(statuses.last(), "完成");
    // Step 5 follows the fourth and last step.
    EXPECT_EQ(u->Step, 5);
    EXPECT_EQ(readFile(home.path("app.bin")), "new program");
    EXPECT_EQ(QFileInfo(home.path("app.bin")).permissions() & QFile::ExeOwner, QFile::ExeOwner);
    EXPECT_EQ(readFile(home.path("lib/data.txt")), "new data");
    EXPECT_TRUE(QFileInfo(home.path("工具.sh")).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(home.path("skip.bin")));
    EXPECT_TRUE(QFileInfo::exists(home.path(".update/files/skip.bin"))); // still downloaded
    EXPECT_EQ(zipEntry(u->BackupArchive(), "app.bin"), "old program");
    // The colons of BackupStamp become dashes in the archive's name.
    EXPECT_EQ(QFileInfo(u->BackupArchive()).fileName(), "26-01-02 03-04-05.zip");
    EXPECT_EQ(opened, QStringList{home.path("setup.sh")});
    EXPECT_TRUE(statuses.contains("执行任务安装组件"));
    EXPECT_TRUE(statuses.contains("注册组件不适用于本系统:plugin.dll"));
    EXPECT_TRUE(progress.contains("正在下载文件:app.bin[100%]"));
    EXPECT_TRUE(progress.contains("正在处理文件:pack.zip[100%]"));

    // The updater keeps its own copy of the list under .update and records there what it has done.
    // For example, Item6's task was run, so its NeedExecuteAfterUpdate flag is cleared.
    TIniFile working(home.path(".update/files.ini"));
    EXPECT_EQ(working.ReadInteger("Item2", "Updated"), 1);
    EXPECT_EQ(working.ReadInteger("Item7", "Updated"), 1); // untouched server value
    EXPECT_EQ(working.ReadInteger("Item6", "NeedExecuteAfterUpdate"), 0);

    // The stand-in was asked to quit before the replacement and started again after it.
    ASSERT_TRUE(standin->waitForFinished(3000));
    EXPECT_EQ(standin->exitCode(), 4);
    // Three log lines: the first start, the quit, and the start of the instance relaunched by
    // StartMainProgram.
    ASSERT_TRUE(waitFor([&] { return standinLog(home).size() == 3; }));
    EXPECT_EQ(standinLog(home)[1], "quit");
    EXPECT_TRUE(standinLog(home)[2].startsWith("started"));
}

TEST_F(UpdateRunTest, AFailedItemLeavesTheInstallationAndTheClientAlone)
{
    // Each case adds one bad item after the good list, so items that could be installed must still
    // be held back. unpackLimit is used only by the size case: 3001 bytes against a limit of 3000.
    struct Case {
        const char* name;
        ListItem bad;
        const char* status;
        qint64 unpackLimit = MaxUnpackedBytes;
    } cases[] = {
        {"404", {"gone.bin", "app.bin", 0, {}}, "下载时候发生错误:访问失败:"},
        {"truncated body", {"truncated/app.bin", "app.bin", 0, {}}, "下载时候发生错误:下载不完整:"},
        {"checksum",
         {"app.bin", "app.bin", 0, {{"SHA256", sha256("other")}}},
         "下载时候发生错误:文件校验失败 app.bin"},
        {"../ in Src", {"../app.bin", "app.bin", 0, {}}, "文件路径不允许:../app.bin"},
        {"..\\ in Dst", {"app.bin", "..\\..\\app.bin", 0, {}}, "文件路径不允许:..\\..\\app.bin"},
        {"absolute Dst", {"app.bin", "/tmp/app.bin", 0, {}}, "文件路径不允许:/tmp/app.bin"},
        {"broken archive", {"app.bin", "update\\app.bin", 1, {}}, "解压缩时错误:"},
        {"Dst in the updater's folder", {"app.bin", ".Update\\files.ini", 0, {}}, "文件路径不允许:.Update"},
        {"two entries, one name",
         {"dup.zip", "update\\dup.zip", 1, {}},
         "解压缩时错误:压缩包中有重名文件:X.TXT"},
        {"over the size limit",
         {"big.zip", "update\\big.zip", 1, {}},
         "解压缩时错误:解压后的文件太大:big.bin",
         3000},
        {"more than announced", {"lie.zip", "update\\lie.zip", 1, {}}, "解压缩时错误:"},
    };
    // "a/x.txt" and "B/X.TXT" lie in different folders, yet the expected error names X.TXT as a
    // clash: names are compared by file name alone and regardless of case. lie.zip claims 10 bytes
    // per entry but holds 100000.
    makeZip(web.filePath("dup.zip"), {"a/x.txt:644:one", "B/X.TXT:644:two"});
    makeZip(web.filePath("big.zip"), {"big.bin:644:*3001"});
    makeZip(web.filePath("lie.zip"), {"lie.bin:644:*100000"}, true);
    startStandin();
    // Taken once and compared after each case, so a change left by any case shows up.
    const auto before = snapshot(home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        QList<ListItem> items = goodItems();
        items.append(c.bad);
        writeList(web.filePath("files.ini"), items);
        auto u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
        u->MaxUnpackedBytes = c.unpackLimit;
        u->Execute();
        // The run reaches its end, but not as a success.
        EXPECT_TRUE(u->Finished());
        EXPECT_FALSE(u->Succeeded());
        // Neither entries of the refused archives nor temporary .tmp files may be left in the
        // download folder.
        const QStringList unpacked = QDir(home.path(".update/files")).entryList(QDir::Files | QDir::Hidden);
        for (const char* name : {"x.txt", "X.TXT", "big.bin", "lie.bin"})
            EXPECT_FALSE(unpacked.contains(name)) << name;
        EXPECT_TRUE(unpacked.filter(".tmp").isEmpty()) << unpacked.join(' ').toStdString();
        // A failed run still reports 完成 as its last status.
        EXPECT_EQ(statuses.last(), "完成");
        const QString status = QString::fromUtf8(c.status);
        EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&](const QString& s) {
            return s.startsWith(status);
        })) << statuses.join('|').toStdString();
        EXPECT_EQ(snapshot(home), before);
        // The "../" cases must not reach outside the installation either.
        EXPECT_FALSE(QFileInfo::exists(home.path("../app.bin")));
        // setup.sh's task never runs when an item fails.
        EXPECT_TRUE(opened.isEmpty());
    }
    // One log line, the start only: a failure happens before the client would be ended.
    EXPECT_EQ(standinLog(home).size(), 1); // never asked to quit
    EXPECT_EQ(standin->state(), QProcess::Running);
}

TEST_F(UpdateRunTest, AClientThatCannotBeEndedKeepsItsFiles)
{
    writeList(web.filePath("files.ini"), goodItems());
    const auto before = snapshot(home);
    auto u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
    u->EndMainProgram = [] { return clientlock::QuitResult::Failed; };
    u->Execute();
    EXPECT_FALSE(u->Succeeded());
    EXPECT_TRUE(statuses.contains("客户端仍在运行，请手动关闭后重试")) << statuses.join('|').toStdString();
    EXPECT_EQ(snapshot(home), before);
}

// The downloaded list stays the one that is used, with its 4 items. app.bin, which has no
// Downloaded flag, comes from the server and not from the archive's evil.bin.
TEST_F(UpdateRunTest, AnArchiveNeitherReplacesTheListNorBringsItsModes)
{
    // The archive carries a list of its own that would install evil.bin as app.bin.
    makeZip(web.filePath("pack.zip"),
            {"files.ini:644:[list]\r\nCount=1\r\n[Item1]\r\nSrc=evil.bin\r\nDst=app.bin\r\n",
             "evil.bin:644:evil", "tool.sh:4777:echo tool", "notes.txt:666:notes"});
    writeList(web.filePath("files.ini"), {{"pack.zip", "update\\pack.zip", 1, {}},
                                          {"tool.sh", "tool.sh", 0, {{"Downloaded", "1"}}},
                                          {"notes.txt", "notes.txt", 0, {{"Downloaded", "1"}}},
                                          {"app.bin", "app.bin", 0, {}}});
    auto u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
    u->Execute();
    EXPECT_TRUE(u->Succeeded()) << statuses.join('|').toStdString();
    EXPECT_EQ(readFile(home.path("app.bin")), "new program");
    EXPECT_EQ(readFile(home.path("tool.sh")), "echo tool");
    EXPECT_EQ(TIniFile(home.path(".update/files.ini")).ReadInteger("list", "Count"), 4);
    // The mask 0x7077 keeps the owner, group and other bits and drops Qt's 0x0700 user bits. The
    // expected results are 0755 for tool.sh, whose archive mode was 4777 with the setuid bit, and
    // 0644 for notes.txt, whose archive mode was 666.
    const auto mode = [&](const char* name) { return QFileInfo(home.path(name)).permissions() & 0x7077; };
    EXPECT_EQ(mode("tool.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                   QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    EXPECT_EQ(mode("notes.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

TEST_F(UpdateRunTest, AnArchiveLargerThanTheFreeSpaceIsNotUnpacked)
{
    // A 1 MiB tmpfs. Its 4 MiB entry of zeros compresses to an archive that still fits the disk,
    // but it cannot be unpacked there.
    SmallDisk disk(1 << 20);
    if (!disk.mounted())
        TAVIMO_SKIP_WITHOUT("tmpfs cannot be mounted here");
    makeZip(web.filePath("huge.zip"), {"huge.bin:644:*4194304"});
    writeList(web.filePath("files.ini"),
              {{"huge.zip", "update\\huge.zip", 1, {}}, {"huge.bin", "huge.bin", 0, {{"Downloaded", "1"}}}});
    auto u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
    // The whole installation is moved onto the small disk.
    u->ProgramDir = disk.path();
    u->Execute();
    EXPECT_FALSE(u->Succeeded());
    EXPECT_TRUE(statuses.contains("解压缩时错误:磁盘空间不足: 需要 4194304 字节"))
        << statuses.join('|').toStdString();
    // The download stays, but nothing was unpacked from it.
    EXPECT_EQ(QDir(disk.path(".update/files")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"huge.zip"});
    EXPECT_FALSE(QFileInfo::exists(disk.path("huge.bin")));
}

TEST_F(UpdateRunTest, AnUnpackedFileCutShortIsNotInstalled)
{
    // 73728 bytes is 72 KiB, past the 64 KiB limit below. The archive of zeros is small enough to
    // download, as the last check expects.
    makeZip(web.filePath("long.zip"), {"long.txt:644:*73728"});
    writeList(web.filePath("files.ini"),
              {{"long.zip", "update\\long.zip", 1, {}}, {"long.txt", "long.txt", 0, {{"Downloaded", "1"}}}});
    auto u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
    {
        // No file of this process may grow past 64 KiB: the disk is "full" at that size.
        FileSizeLimit limit(65536);
        // The limit is lifted when the scope ends, before the test reads any files.
        u->Execute();
    }
    EXPECT_FALSE(u->Succeeded());
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const QString& s) {
        return s.startsWith("解压缩时错误:");
    })) << statuses.join('|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.path("long.txt")));
    EXPECT_EQ(QDir(home.path(".update/files")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"long.zip"});
}

TEST_F(UpdateRunTest, ListFailuresAndEmptyLists)
{
    // No list exists at this address.
    auto u = makeUpdater(TUpdateMode::Update, server.url("nothing/files.ini"));
    u->Execute();
    EXPECT_TRUE(statuses.contains("获取版本信息失败(2)."));
    EXPECT_FALSE(u->Succeeded());

    statuses.clear();
    // Count=0 and no items.
    writeList(web.filePath("files.ini"), {});
    u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
    u->Execute();
    EXPECT_TRUE(statuses.contains("没有需要更新的文件信息."));
    EXPECT_TRUE(u->Succeeded()); // nothing to do is not a failure
}

TEST_F(UpdateRunTest, EndingTheProgramFromTheListStopsBeforeLaterTasks)
{
    QList<ListItem> items = goodItems();
    // The item that ends the program comes first. The exit is expected once, with code 1. app.bin
    // is still replaced, but setup.sh's later task is not opened.
    items.prepend({"", "stop", 9, {{"NeedExecuteAfterUpdate", "2"}}});
    writeList(web.filePath("files.ini"), items);
    auto u = makeUpdater(TUpdateMode::Update, server.url("files.ini"));
    u->Execute();
    EXPECT_EQ(exitCodes, QList<int>{1});
    EXPECT_TRUE(opened.isEmpty()); // setup.sh's task comes later
    EXPECT_EQ(readFile(home.path("app.bin")), "new program");
}

TEST_F(UpdateRunTest, AddinRunBuildsTheAddinFolderAndLeavesTheClientRunning)
{
    // An add-in run fetches its list from a folder address. The server holds the list as
    // files.asp, and each item's Src, backslashes included, is fetched relative to that folder.
    ASSERT_TRUE(QDir().mkpath(home.path("Addins")));
    ASSERT_TRUE(writeFile(web.filePath("uc/addin/sub/plug.bin"), "plug-in"));
    makeZip(web.filePath("uc/addin/tools.zip"), {"a/helper.txt:644:helper"});
    writeList(web.filePath("uc/addin/files.asp"),
              {{"sub\\plug.bin", "Addins\\sub\\plug.bin", 0, {}},
               {"tools.zip", "Addins\\tools.zip", 1, {}},
               {"helper.txt", "Addins\\helper.txt", 0, {{"Downloaded", "1"}}}});
    startStandin();
    auto u = makeUpdater(TUpdateMode::Addin, server.url("uc/addin/"));
    // An add-in run must leave the client running, so ending it fails the test.
    u->EndMainProgram = [this] {
        ADD_FAILURE() << "the add-in download must not end the client";
        return clientlock::QuitResult::NotRunning;
    };
    // The helper is unpacked into the updater's folder, so the copy source of the add-in build is missing.
    u->Execute();
    EXPECT_FALSE(u->Succeeded());
    EXPECT_EQ(readFile(home.path("Addins/sub/plug.bin")), "plug-in");
    EXPECT_TRUE(QFileInfo::exists(home.path("Addins/files.ini")));
    EXPECT_TRUE(QFileInfo::exists(home.path(".update/files/helper.txt")));
    // In add-in mode the progress texts end in "[100]" without a percent sign.
    EXPECT_TRUE(progress.contains("正在下载文件:plug.bin[100]"));
    EXPECT_EQ(standinLog(home).size(), 1);
    EXPECT_EQ(standin->state(), QProcess::Running);
    // The request log of the server shows the item under the list's folder, with '/' in place of
    // '\'.
    EXPECT_TRUE(
        QString::fromUtf8(readFile(web.filePath("requests.log"))).contains("/uc/addin/sub/plug.bin -"));

    statuses.clear();
    auto missing = makeUpdater(TUpdateMode::Addin, server.url("nowhere/"));
    missing->Execute();
    // The failure status names the full list address, files.asp included.
    EXPECT_TRUE(statuses.contains("获取版本信息失败." + server.url("nowhere/files.asp")));
    EXPECT_EQ(statuses.last(), "完成");
    EXPECT_FALSE(missing->Succeeded());
}

TEST(ClientLock, NoClientMeansNothingToEnd)
{
    QTemporaryDir dir;
    // An empty folder has no lock, so there is nothing to end. Each folder gets its own server
    // name, so two installations never share one.
    EXPECT_EQ(clientlock::RequestQuit(dir.path(), 100), clientlock::QuitResult::NotRunning);
    EXPECT_NE(clientlock::ServerName(dir.path()), clientlock::ServerName(dir.path() + "/other"));
}

// An empty result marks a refused path: one that climbs out with "..", is absolute, is a UNC or
// drive-letter path, or is empty. Backslashes and doubled slashes are turned into single '/'.
TEST(UpdateListPaths, OnlyPathsInsideTheFolderAreJoined)
{
    const struct {
        const char* relative;
        const char* joined;
    } cases[] = {
        {"a.bin", "/inst/a.bin"},
        {"sub\\a.bin", "/inst/sub/a.bin"},
        {"sub//a.bin", "/inst/sub/a.bin"},
        {"..\\a.bin", ""},
        {"sub/../../a.bin", ""},
        {"/etc/passwd", ""},
        {"\\\\server\\share\\a", ""},
        {"C:\\Windows\\a.dll", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeJoin("/inst/", QString::fromUtf8(c.relative)), QString::fromUtf8(c.joined))
            << c.relative;
}

TEST(ClientLock, TheClientEndsWhenAsked)
{
    QTemporaryDir home;
    // The real client is started with a copy of the shipped skin files in its home.
    const QString shipped = QStringLiteral(TAVIMO_BIN_DIR) + QStringLiteral("/skins/蓝色");
    QDir().mkpath(home.filePath("skins/蓝色"));
    for (const QString& name : QDir(shipped).entryList(QDir::Files))
        QFile::copy(shipped + u'/' + name, home.filePath("skins/蓝色/") + name);
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVIMO_HOME", home.path());
    env.insert("TAVIMO_AUTO_ANSWER", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(TAVIMO_BIN_DIR) + "/tavimouc", {});
    ASSERT_TRUE(client.waitForStarted(5000));
    // The client holds its lock once it has locked the file: the file is there a moment
    // before that, and the lock is not yet held then.
    ASSERT_TRUE(waitFor(
        [&] {
            return client.state() != QProcess::Running ||
                   clientlock::IsHeld(clientlock::LockPath(home.path()));
        },
        ProcessStartMs));
    // If the client ended, its error output says why.
    ASSERT_EQ(client.state(), QProcess::Running) << client.readAllStandardError().toStdString();
    EXPECT_EQ(clientlock::RequestQuit(home.path(), 5000), clientlock::QuitResult::Ended);
    ASSERT_TRUE(client.waitForFinished(3000));
    EXPECT_EQ(client.exitCode(), 4);
}

namespace {
// Starts the client stand-in of an installation from that installation's folder.
void startClientOf(QProcess& client, const QString& home)
{
    // The copy's result is not checked; a failed start shows as startedIn returning false.
    QFile::copy(standinProgram(), home + "/tavimouc");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVIMO_HOME", home);
    client.setProcessEnvironment(env);
    client.start(home + "/tavimouc", {});
}

} // namespace

// A second installation laid out as a copy of the first one's folder, the first client's
// lock file among the copied files.
TEST(ClientLock, ALockCopiedFromAnotherInstallationEndsNobody)
{
    QTemporaryDir first, second;
    QProcess firstClient, secondClient;
    startClientOf(firstClient, first.path());
    ASSERT_TRUE(startedIn(firstClient, first.path()));
    // The lock file lies in the installation's temp folder, which must exist before the copy.
    QDir().mkpath(second.filePath("temp"));
    ASSERT_TRUE(QFile::copy(clientlock::LockPath(first.path()), clientlock::LockPath(second.path())));

    // The copied file names the first client, but nobody holds it in the second folder, so nothing
    // is ended.
    EXPECT_EQ(clientlock::RequestQuit(second.path(), 300), clientlock::QuitResult::NotRunning);
    // The second installation's own client starts over the copied lock, and an update of
    // that installation ends that client only.
    startClientOf(secondClient, second.path());
    ASSERT_TRUE(startedIn(secondClient, second.path())) << secondClient.exitCode();
    EXPECT_EQ(clientlock::RequestQuit(second.path(), 5000), clientlock::QuitResult::Ended);
    ASSERT_TRUE(secondClient.waitForFinished(3000));
    EXPECT_EQ(secondClient.exitCode(), 4);
    // Ending the second client leaves the first running.
    EXPECT_EQ(firstClient.state(), QProcess::Running);

    EXPECT_EQ(clientlock::RequestQuit(first.path(), 5000), clientlock::QuitResult::Ended);
    ASSERT_TRUE(firstClient.waitForFinished(3000));
}

TEST(ClientLock, AProcessThatIsNotTheFoldersClientIsNeverSignalled)
{
    QTemporaryDir home;
    QDir().mkpath(home.filePath("temp"));
    const QString lock = clientlock::LockPath(home.path());
    // Another program holds the lock file and is named in it.
    QProcess holder;
    // flock takes the lock before running the command, so the printed "held" shows the lock is
    // held.
    holder.start("flock", {lock, "-c", "echo held; exec sleep 60"});
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    QFile file(lock);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Three lines: process id, program name, host name. The lock is advisory, so the file can be
    // rewritten while flock holds it.
    file.write(QByteArray::number(holder.processId()) + "\nflock\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    file.close();
    EXPECT_TRUE(clientlock::IsHeld(lock));
    // The holder is named in the lock, but it is not the client of this folder.
    EXPECT_FALSE(clientlock::IsClientOf(holder.processId(), home.path()));

    // The lock is held by a process that may not be ended, so the request fails and sends no
    // signal; the holder is still running afterwards.
    EXPECT_EQ(clientlock::RequestQuit(home.path(), 300), clientlock::QuitResult::Failed);
    EXPECT_FALSE(holder.waitForFinished(200));
    EXPECT_EQ(holder.state(), QProcess::Running);
    holder.kill();
    holder.waitForFinished(3000);
}
