// Offline files against a real FTP server (python3-pyftpdlib on a free port): packed
// uploads under the partners' remote names, downloads with the same bytes, the order of a
// list, failures that keep what is left, cancel, the unpacking cap; and the settings.
#include "core/GlobalParameter.h"
#include "filetransfer/OfflineFiles.h"
#include "platform/IniFile.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/FtpServerProcess.h"
#include "tests/support/client/ProgramFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace offline;

namespace {

// Deterministic bytes from a linear congruential step seeded with 12345. Every third byte is 'a',
// so zlib shrinks the data only partly. A later call with the same size rebuilds the same bytes,
// so it can stand for the expected content.
QByteArray pattern(qint64 size)
{
    // A size of 0 gives an empty array and skips the loop; that is the case for empty.txt.
    QByteArray data(size, '\0');
    quint32 x = 12345;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(i % 3 == 0 ? 'a' : (x >> 16) & 0xff); // partly compressible
    }
    return data;
}

// ASSERT_TRUE in a void helper only leaves the helper on failure. The calling test keeps running
// and fails later on the content checks.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// An unreadable file and an empty file both give an empty array. The stored-file check further
// down therefore only tells that the upload holds some bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// uncompress expects one whole zlib stream, so this also checks the stored format. The buffer is
// one byte larger than expected, which keeps it non-empty for size 0. A stream that inflates to
// more than expected either does not fit (not Z_OK, giving the marker text) or comes back longer;
// either way it compares unequal.
QByteArray inflateAll(const QByteArray& packed, qint64 expected)
{
    QByteArray out(expected + 1, '\0');
    uLongf length = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(packed.constData()), uLong(packed.size())) != Z_OK)
        return "<damaged>";
    // uncompress has set length to the number of bytes it really produced.
    out.resize(qsizetype(length));
    return out;
}

// Each test gets its own FTP server process and working folder. SetUp points the job at that
// server with its user and password, a fixed name prefix and the fixture's cancel flag.
class OfflineFtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        bool missing = false;
        // A missing server dependency goes to TAVIMO_SKIP_WITHOUT with the install hint. Any other
        // start error fails the test with the server's message.
        if (!server.Start(QStringLiteral(TAVIMO_FTP_SERVER), &error, &missing)) {
            if (missing)
                TAVIMO_SKIP_WITHOUT(
                    "python3-pyftpdlib is not installed (scripts/install-deps.sh installs it)");
            FAIL() << error.toStdString();
        }
        job.Ftp = {QStringLiteral("127.0.0.1"), server.Port(), QString::fromLatin1(server.User),
                   QString::fromLatin1(server.Password)};
        job.NamePrefix = QStringLiteral("10000001");
        // RunSend sees the cancel flag through this pointer, so a progress callback can stop the
        // run it is part of.
        job.Cancelled = &cancel;
        // Statuses are kept in order, so tests can check the order in which files were handled.
        events.Status = [this](const QString& s) { statuses << s; };
    }
    QString local(const QString& name) const { return work.filePath(name); }
    // This is the path where the server keeps an upload on disk. The test reads it directly,
    // without FTP, to see what was really stored under the remote name.
    QString stored(const QString& name) const
    {
        return server.Root() + u'/' + RemoteName(job.NamePrefix, name, job.Key);
    }

    clienttest::FtpServerProcess server;
    QTemporaryDir work;
    TJob job;
    TEvents events;
    std::atomic<bool> cancel{false};
    QStringList statuses;
};

} // namespace

// Three local paths are given (sizes 0, 1 and 700000, one with non-ASCII characters and a space).
// The statuses and LineDone calls show that the list is sent from its last line to its first.
TEST_F(OfflineFtpTest, FilesGoUpPackedLastFirstAndComeBackWhole)
{
    const std::vector<std::pair<QString, qint64>> files = {{QStringLiteral("empty.txt"), 0},
                                                           {QStringLiteral("报告 v2.doc"), 1},
                                                           {QStringLiteral("big.bin"), 700000}};
    for (const auto& [name, size] : files) {
        writeFile(local(name), pattern(size));
        job.Lines << local(name);
    }
    // The blank line sits between empty.txt and the second file. It yields neither a status nor a
    // LineDone call.
    job.Lines.insert(1, QStringLiteral("  ")); // blank lines are skipped
    QStringList done;
    events.LineDone = [&](const QString& line) { done << line; };
    const TResult sent = RunSend(job, events);
    ASSERT_EQ(sent.Outcome, TOutcome::Done) << sent.Status.toStdString();
    EXPECT_EQ(statuses, (QStringList{"正在发送离线文件big.bin", "正在发送离线文件报告 v2.doc",
                                     "正在发送离线文件empty.txt"}));
    EXPECT_EQ(done, (QStringList{local("big.bin"), local("报告 v2.doc"), local("empty.txt")}));

    for (const auto& [name, size] : files) {
        // The store holds one zlib stream under a name made from prefix and file name.
        const QByteArray packed = readFile(stored(name));
        ASSERT_FALSE(packed.isEmpty()) << name.toStdString();
        EXPECT_EQ(inflateAll(packed, size), pattern(size));

        // The copy keeps server, prefix and key. Lines now holds the bare file name as the sender
        // named it, not the local path.
        TJob get = job;
        get.Lines = QStringList{name};
        get.TargetFile = work.filePath(QStringLiteral("got-") + name);
        const TResult got = RunReceive(get, events);
        ASSERT_EQ(got.Outcome, TOutcome::Done) << got.Status.toStdString();
        EXPECT_EQ(readFile(get.TargetFile), pattern(size)) << name.toStdString();
    }
    EXPECT_TRUE(statuses.contains("正在接收离线文件big.bin"));
    EXPECT_TRUE(statuses.contains("正在保存文件"));

    // Another prefix is another name: a meeting's file is not the colleague's.
    TJob other = job;
    other.NamePrefix = QStringLiteral("meeting7");
    other.Lines = QStringList{QStringLiteral("big.bin")};
    other.TargetFile = local("other.bin");
    EXPECT_EQ(RunReceive(other, events).Outcome, TOutcome::Missing);
}

// b.txt does not exist. Going last to first, c.txt is sent, then b.txt fails and the run stops
// before a.txt. Only c.txt gets LineDone, so a and b remain.
TEST_F(OfflineFtpTest, FailuresKeepWhatIsLeftAndSayWhy)
{
    writeFile(local("a.txt"), "first");
    writeFile(local("c.txt"), "third");
    job.Lines = QStringList{local("a.txt"), local("b.txt"), local("c.txt")};
    QStringList left = job.Lines;
    events.LineDone = [&](const QString& line) { left.removeOne(line); };
    TResult r = RunSend(job, events);
    EXPECT_EQ(r.Outcome, TOutcome::Failed);
    EXPECT_EQ(r.Status, "b.txt发送失败");
    EXPECT_EQ(left, (QStringList{local("a.txt"), local("b.txt")}));

    // Sending again continues with the failed file, then the first.
    writeFile(local("b.txt"), "second");
    statuses.clear();
    job.Lines = left;
    EXPECT_EQ(RunSend(job, events).Outcome, TOutcome::Done);
    EXPECT_EQ(statuses, (QStringList{"正在发送离线文件b.txt", "正在发送离线文件a.txt"}));

    // A name the store does not have leaves the chosen target as it was.
    TJob get = job;
    get.Lines = QStringList{QStringLiteral("never.txt")};
    get.TargetFile = local("never.txt");
    writeFile(get.TargetFile, "kept");
    r = RunReceive(get, events);
    EXPECT_EQ(r.Outcome, TOutcome::Missing);
    EXPECT_EQ(r.Status, "文件不存在或已删除，请向发送者索取");
    EXPECT_EQ(readFile(get.TargetFile), "kept");
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Hidden | QDir::Files).filter(".part"), QStringList());

    // More than the cap when unpacked: refused, nothing partial stays.
    writeFile(local("zeros.bin"), QByteArray(300000, '\0'));
    job.Lines = QStringList{local("zeros.bin")};
    ASSERT_EQ(RunSend(job, events).Outcome, TOutcome::Done);
    get.Lines = QStringList{QStringLiteral("zeros.bin")};
    get.TargetFile = local("zeros-got.bin");
    get.MaxUnpacked = 100000;
    r = RunReceive(get, events);
    EXPECT_EQ(r.Outcome, TOutcome::Failed);
    EXPECT_EQ(r.Status, "zeros.bin接收失败或已删除，请向发送者索取");
    EXPECT_FALSE(QFileInfo::exists(get.TargetFile));
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Hidden | QDir::Files).filter(".part"), QStringList());

    // A store that refuses the login, and one that is not there.
    TJob wrong = job;
    wrong.Ftp.Password = QStringLiteral("wrong");
    EXPECT_EQ(RunSend(wrong, events).Status, "连接失败，离线文件未能发送");
    wrong.Ftp.Password = job.Ftp.Password;
    wrong.Ftp.Port = 1;
    get.Ftp.Port = 1;
    EXPECT_EQ(RunSend(wrong, events).Outcome, TOutcome::ConnectFailed);
    EXPECT_EQ(RunReceive(get, events).Status, "连接失败，离线文件未能下载");
}

TEST_F(OfflineFtpTest, CancelEndsAtTheNextProgressStepWithoutAWord)
{
    // 3 << 20 is 3 MiB. The first progress report with done > 0 sets cancel, and the run ends
    // Cancelled with an empty status, so the user sees no message.
    writeFile(local("big.bin"), pattern(3 << 20));
    job.Lines = QStringList{local("big.bin")};
    events.Progress = [this](qint64 done, qint64) {
        if (done > 0)
            cancel = true;
    };
    const TResult r = RunSend(job, events);
    EXPECT_EQ(r.Outcome, TOutcome::Cancelled);
    EXPECT_TRUE(r.Status.isEmpty());
}

// The global config file and the addins folder are pointed into a temporary home. The settings
// file is written there, and the paths are put back at the end.
TEST(OfflineSettings, FileAndIniSettingsAndNames)
{
    QTemporaryDir home;
    const QString savedConfig = AppPaths().GlobalConfigPath;
    const QString savedAddins = AppPaths().AddinsDir;
    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, home.filePath("Im.ini"));
    clienttest::SetAppPath(&TAppPaths::AddinsDir, home.path() + u'/');

    EXPECT_FALSE(ReadSettings().has_value()) << "no settings: offline files are off";

    const TFtpSettings demo{QStringLiteral("ftp.example"), 2121, QStringLiteral("张三"),
                            QStringLiteral("p@ss word")};
    // The settings file sits in the addins folder. It is built with DefaultKey and reads back with
    // the same values, including a non-ASCII user and a password with '@' and a space.
    writeFile(home.filePath("offlinesendfile"), MakeSettingsFile(demo, DefaultKey));
    std::optional<TFtpSettings> read = ReadSettings();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Host, demo.Host);
    EXPECT_EQ(read->Port, 2121);
    EXPECT_EQ(read->User, demo.User);
    EXPECT_EQ(read->Password, demo.Password);

    // The key is a setting: the same file under another key does not read.
    TIniFile(AppPaths().GlobalConfigPath).WriteString("OfflineFile", "Key", "otherkey");
    EXPECT_EQ(OfflineKey(), "otherkey");
    EXPECT_FALSE(ReadSettings().has_value());
    // A plain section wins over the file.
    TIniFile(AppPaths().GlobalConfigPath).WriteString("OfflineFile", "Host", "127.0.0.1");
    TIniFile(AppPaths().GlobalConfigPath).WriteInteger("OfflineFile", "Port", 2100);
    read = ReadSettings();
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->Host, "127.0.0.1");
    EXPECT_EQ(read->Port, 2100);

    // An empty input, text that is not base64, and well-formed base64 whose content is not a
    // settings file are all refused.
    for (const QByteArray& bad : {QByteArray(), QByteArray("!!!!"), QByteArray("aGVsbG8=")})
        EXPECT_FALSE(ParseSettingsFile(bad, DefaultKey).has_value()) << bad.constData();

    clienttest::SetAppPath(&TAppPaths::GlobalConfigPath, savedConfig);
    clienttest::SetAppPath(&TAppPaths::AddinsDir, savedAddins);
}

// RemoteName is stable for equal inputs and changes with the prefix. It holds no '/' or newline,
// and a 300-character file name is cut to 200 characters.
TEST(OfflineSettings, RemoteAndLocalNames)
{
    const QString name = RemoteName("10000001", "报告.doc", DefaultKey);
    EXPECT_EQ(name, RemoteName("10000001", "报告.doc", DefaultKey));
    EXPECT_NE(name, RemoteName("10000002", "报告.doc", DefaultKey));
    EXPECT_FALSE(name.contains(u'/'));
    const QString longName = RemoteName("10000001", QString(300, u'x'), DefaultKey);
    EXPECT_EQ(longName.size(), 200);
    EXPECT_FALSE(longName.contains(u'\n'));

    // SafeLocalName keeps only the last part after '/' or '\\' and drops a drive prefix. It trims
    // surrounding spaces. It gives an empty name for ".", "..", a name ending in "..", control
    // characters and empty input.
    const std::vector<std::pair<QString, QString>> cases = {{"report.doc", "report.doc"},
                                                            {"C:\\temp\\a.txt", "a.txt"},
                                                            {"../../etc/passwd", "passwd"},
                                                            {"..", ""},
                                                            {"dir/..", ""},
                                                            {" spaced.txt ", "spaced.txt"},
                                                            {"a\tb", ""},
                                                            {"d:file", "file"},
                                                            {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SafeLocalName(in), out) << in.toStdString();
    EXPECT_EQ(FileNameOf("C:\\docs\\报告.doc"), "报告.doc");
}
