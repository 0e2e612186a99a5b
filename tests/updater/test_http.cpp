// Downloads of the update program against the test web server.
#include "UpdateTestSupport.h"
#include "filetransfer/u_Qv_Http.h"

#include <QTcpServer>

using namespace updatetest;

namespace {

// Builds deterministic content where byte i is 'a' + (7*i mod 26), so i=0 gives 'a', i=1 gives 'h'
// and i=4 gives 'c'. The pattern repeats every 26 bytes and is not uniform, so a shifted, cut or
// wrongly resumed body will not compare equal.
QByteArray sample(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>('a' + i * 7 % 26);
    return data;
}

// Each test gets a fresh web root, a fresh output folder and its own server process serving that
// root.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 300000 bytes is large enough that the body arrives in several blocks and passes through
        // many percent steps.
        ASSERT_TRUE(writeFile(root.filePath("big.bin"), sample(300000)));
        ASSERT_TRUE(writeFile(root.filePath("empty.bin"), {}));
        // A port of 0 means the server never printed its port within HttpServer::StartMs, so every
        // later request in the test would fail.
        ASSERT_GT(server.port(), 0);
    }
    QString local(const QString& name) const { return out.filePath(name); }
    QStringList requests() const
    {
        // The server writes requests.log into the root it serves. The tests expect one line per
        // request, holding the path and the Range value, as the resume test checks.
        return QString::fromUtf8(readFile(root.filePath("requests.log"))).split(u'\n', Qt::SkipEmptyParts);
    }

    // Declared before server, so the folder exists when server is built from root.path(). It is
    // also removed only after the server process has been killed.
    QTemporaryDir root;
    QTemporaryDir out;
    HttpServer server{root.path()};
};

} // namespace

TEST_F(HttpTest, OnlyAWholeBodyWithASuccessStatusMakesTheFile)
{
    struct Case {
        const char* path;
        bool ok;
        const char* errorPrefix;
    } cases[] = {
        {"big.bin", true, ""},
        {"nolength/big.bin", true, ""},
        {"missing.bin", false, "访问失败:"},
        {"truncated/big.bin", false, "下载不完整:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString file = local(QStringLiteral("x.bin"));
        // Removing both the file and its .part keeps the cases independent. A .part left by the
        // truncated case would make a later download resume with a Range request.
        QFile::remove(file);
        QFile::remove(file + ".part");
        TQvHttp http;
        http.Url = server.url(QString::fromLatin1(c.path));
        http.FileName = file;
        EXPECT_EQ(http.Download(), c.ok);
        if (c.ok) {
            EXPECT_EQ(readFile(file), sample(300000));
            EXPECT_TRUE(http.ErrorText.isEmpty());
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
            // On failure the error text is the case's prefix followed directly by the full URL,
            // with no separator between them.
            EXPECT_EQ(http.ErrorText, QString::fromUtf8(c.errorPrefix) + http.Url);
        }
    }
}

TEST_F(HttpTest, ProgressFiresOncePerPercentStepOrEveryBlockWithoutLength)
{
    TQvHttp http;
    http.Url = server.url("big.bin");
    http.FileName = local("big.bin");
    QList<int> percents;
    http.OnProgress = [&](TQvHttp& h) {
        percents << h.Percent;
        EXPECT_EQ(h.ReceivedText, QString::number(h.Received));
    };
    ASSERT_TRUE(http.Download());
    EXPECT_EQ(http.ContentLength, 300000);
    ASSERT_FALSE(percents.isEmpty());
    EXPECT_EQ(percents.last(), 100);
    // Strictly rising percents mean the callback never fires twice for the same percent.
    for (int i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i], percents[i - 1]);

    TQvHttp unsized;
    unsized.Url = server.url("nolength/big.bin");
    unsized.FileName = local("unsized.bin");
    int calls = 0;
    // Without a Content-Length, Percent stays 0 and the callback fires once per received block, so
    // a 300000-byte body gives at least two calls.
    unsized.OnProgress = [&](TQvHttp& h) {
        ++calls;
        EXPECT_EQ(h.Percent, 0);
    };
    ASSERT_TRUE(unsized.Download());
    EXPECT_EQ(unsized.ContentLength, 0);
    EXPECT_GE(calls, 2);
    EXPECT_EQ(unsized.Received, 300000);
}

TEST_F(HttpTest, EmptyBodyMakesAnEmptyFileAndFiresOnlyWithoutLength)
{
    for (const char* path : {"empty.bin", "nolength/empty.bin"}) {
        SCOPED_TRACE(path);
        TQvHttp http;
        http.Url = server.url(QString::fromLatin1(path));
        http.FileName = local("empty.bin");
        int calls = 0;
        http.OnProgress = [&](TQvHttp&) { ++calls; };
        ASSERT_TRUE(http.Download());
        EXPECT_TRUE(QFileInfo::exists(http.FileName));
        EXPECT_EQ(QFileInfo(http.FileName).size(), 0);
        EXPECT_EQ(calls, 1); // Content-Length 0 reads as no length, as with none at all
    }
}

TEST_F(HttpTest, AddressWithoutSchemeIsBuiltFromHostAndPort)
{
    TQvHttp http;
    http.Host = "127.0.0.1";
    http.Port = QString::number(server.port());
    http.Url = "big.bin";
    http.FileName = local("b.bin");
    EXPECT_EQ(http.Address(), server.url("big.bin"));
    EXPECT_TRUE(http.Download());
}

TEST_F(HttpTest, UnreachableAddressLeavesNoFile)
{
    QTcpServer probe;
    // Listening on port 0 picks a free local port. Closing it at once leaves an address where
    // nothing accepts connections.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const QString address = QStringLiteral("http://127.0.0.1:%1/a.bin").arg(probe.serverPort());
    probe.close();
    TQvHttp http;
    http.Url = address;
    http.FileName = local("a.bin");
    EXPECT_FALSE(http.Download());
    EXPECT_EQ(http.ErrorText, QStringLiteral("访问失败:") + address);
    EXPECT_FALSE(QFileInfo::exists(http.FileName));
    EXPECT_FALSE(QFileInfo::exists(http.FileName + ".part"));
}

TEST_F(HttpTest, ACutDownloadIsResumedWithARangeRequest)
{
    TQvHttp first;
    first.Url = server.url("truncated/big.bin");
    first.FileName = local("big.bin");
    // The truncated path serves only the first half of the file, which stays in big.bin.part:
    // 150000 of 300000 bytes.
    ASSERT_FALSE(first.Download());
    ASSERT_EQ(QFileInfo(local("big.bin.part")).size(), 150000);

    // A second download to the same file finds that part, asks the full path only for bytes 150000
    // onward, and still reports the whole length and ends at 100 percent.
    TQvHttp second;
    second.Url = server.url("big.bin");
    second.FileName = local("big.bin");
    int lastPercent = 0;
    second.OnProgress = [&](TQvHttp& h) { lastPercent = h.Percent; };
    ASSERT_TRUE(second.Download()) << second.ErrorText.toStdString();
    EXPECT_EQ(readFile(local("big.bin")), sample(300000));
    EXPECT_EQ(second.ContentLength, 300000);
    EXPECT_EQ(lastPercent, 100);
    EXPECT_FALSE(QFileInfo::exists(local("big.bin.part")));
    EXPECT_TRUE(requests().contains("/big.bin bytes=150000-"));
}

TEST_F(HttpTest, AnOversizedPartStartsOver)
{
    // A part larger than the 300000-byte file cannot be a prefix of it, so the download is
    // expected to discard it and fetch the whole body.
    ASSERT_TRUE(writeFile(local("big.bin.part"), QByteArray(400000, 'z')));
    TQvHttp http;
    http.Url = server.url("big.bin");
    http.FileName = local("big.bin");
    ASSERT_TRUE(http.Download()) << http.ErrorText.toStdString();
    EXPECT_EQ(readFile(local("big.bin")), sample(300000));
}

TEST_F(HttpTest, ListDownloadKeepsTheOldFileOnFailure)
{
    const QString list = local("files.ini");
    ASSERT_TRUE(writeFile(list, "old"));
    QString error;
    // DownloadToFile fails both on a cut body and on a missing file. In both cases the existing
    // list keeps its content and no part file is left behind.
    EXPECT_FALSE(DownloadToFile(server.url("truncated/big.bin"), list, &error));
    EXPECT_FALSE(DownloadToFile(server.url("missing.ini"), list, &error));
    EXPECT_EQ(readFile(list), "old");
    EXPECT_FALSE(QFileInfo::exists(list + ".part"));
    EXPECT_TRUE(DownloadToFile(server.url("big.bin"), list, &error));
    EXPECT_EQ(readFile(list), sample(300000));
}
