// The document printer's download against a local web server: consent, the package
// downloaded and unpacked flat into its folder, the folder opened instead of running the
// Windows installer, a failed download told and nothing opened, a second download
// replacing the files of the first, and a download under way ended with its window.
#include "core/GlobalParameter.h"
#include "platform/MessageBox.h"
#include "services/fax/PrinterDownload.h"
#include "services/fax/w_printerdownload.h"
#include "tests/support/HttpStub.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/DesktopOpens.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A ZIP made with python's zipfile from "name=text" entries.
QByteArray MakeZip(const QStringList& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import sys,zipfile\n"
                                         "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                                         "for e in sys.argv[2:]:\n"
                                         "  n,t=e.split('=',1); z.writestr(n,t)\n"
                                         "z.close()\n"),
                          path};
    arguments += entries;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct TPrinterFixture : ::testing::Test {
    QTemporaryDir temp;
    THttpStub web;
    QString oldTemp = TempDir;
    // The folders opened on the desktop.
    clienttest::TDesktopOpens desktop;
    const QList<QUrl>& opened = desktop.Opened;
    QStringList told;
    void SetUp() override
    {
        ASSERT_TRUE(web.Listen());
        TempDir = temp.path() + u'/';
        fax::SetPrinterPackageAddress(web.Url(QStringLiteral("/down/smartprinter.zip")));
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            told << text;
            return mrOk;
        });
    }
    void TearDown() override
    {
        TempDir = oldTemp;
        TSkinMessage::SetResponder(nullptr);
    }
    void Serve(const QByteArray& zip)
    {
        web.ClearRules();
        web.Answer("/down/smartprinter.zip", THttpStub::TAnswer{200, "application/zip", zip});
    }
};

} // namespace

TEST_F(TPrinterFixture, WithoutConsentNothingIsDownloaded)
{
    auto* wizard = new TFUpdate(nullptr);
    wizard->show();
    EXPECT_TRUE(wizard->RadioButton2->isChecked());
    wizard->RadioButton1->setChecked(true);
    wizard->Button1->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(web.RequestCount(), 0);
}

TEST_F(TPrinterFixture, ThePackageIsUnpackedFlatAndItsFolderOpened)
{
    const QByteArray zip =
        MakeZip({QStringLiteral("setup.exe=MZ first"), QStringLiteral("docs/说明.txt=readme")});
    ASSERT_FALSE(zip.isEmpty());
    Serve(zip);
    auto* wizard = new TFUpdate(nullptr);
    wizard->show();
    wizard->Button1->click();
    EXPECT_FALSE(wizard->st1->isVisible());
    EXPECT_TRUE(wizard->st2->isVisible());
    ASSERT_TRUE(clienttest::WaitFor([&] { return !opened.isEmpty(); }, 20000))
        << told.join(u' ').toStdString();

    const QString folder = temp.path() + QStringLiteral("/printer/");
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
    EXPECT_EQ(Read(folder + QStringLiteral("setup.exe")), QByteArray("MZ first"));
    EXPECT_EQ(Read(folder + QStringLiteral("说明.txt")), QByteArray("readme")); // without its folder
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("docs")));
    EXPECT_EQ(wizard->Label8->text(), TFUpdate::UnpackedText(folder));
    EXPECT_TRUE(wizard->Label8->text().contains(QStringLiteral("无法在本系统上运行")));
    EXPECT_TRUE(told.isEmpty());
    // The package stays beside the folder.
    EXPECT_EQ(QDir(temp.path()).entryList({QStringLiteral("*.zip")}, QDir::Files).size(), 1);
    wizard->close();

    // A later download (another package name) replaces the unpacked files.
    EXPECT_NE(fax::PackageFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))),
              fax::PackageFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 7))));
    EXPECT_EQ(fax::PackageFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6))),
              QStringLiteral("0102030405006.zip"));
    Serve(MakeZip({QStringLiteral("setup.exe=MZ second")}));
    fax::TPrinterDownload again(fax::PrinterPackageAddress(), TempDir);
    bool done = false, ok = false;
    QObject::connect(&again, &fax::TPrinterDownload::finished, [&](bool success, const QString&) {
        done = true;
        ok = success;
    });
    again.Start(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 7)));
    ASSERT_TRUE(clienttest::WaitFor([&] { return done; }, 20000));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read(folder + QStringLiteral("setup.exe")), QByteArray("MZ second"));
    EXPECT_EQ(Read(folder + QStringLiteral("说明.txt")), QByteArray("readme"));
}

TEST_F(TPrinterFixture, AFailedDownloadIsToldAndOpensNothing)
{
    web.ClearRules(); // 404
    auto* wizard = new TFUpdate(nullptr);
    wizard->show();
    wizard->Button1->click();
    ASSERT_TRUE(clienttest::WaitFor([&] { return !told.isEmpty(); }, 20000));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(wizard->Label8->text().isEmpty());
    EXPECT_EQ(told.front(), wizard->Label8->text());
    EXPECT_TRUE(wizard->st2->isVisible()); // stays on its page until closed
    EXPECT_FALSE(QFileInfo::exists(temp.path() + QStringLiteral("/printer/setup.exe")));

    // A body that is no ZIP: downloaded, refused by the unpacking.
    told.clear();
    Serve("not a zip at all");
    fax::TPrinterDownload bad(fax::PrinterPackageAddress(), TempDir);
    QString error;
    bool done = false;
    QObject::connect(&bad, &fax::TPrinterDownload::finished, [&](bool ok, const QString& why) {
        done = true;
        EXPECT_FALSE(ok);
        error = why;
    });
    bad.Start(QDateTime::currentDateTime());
    ASSERT_TRUE(clienttest::WaitFor([&] { return done; }, 20000));
    EXPECT_FALSE(error.isEmpty());
    wizard->close();
}

// The server never answers; the window goes (with the main window, at the program's end): the
// download is ended and its thread waited for, within a few seconds.
TEST_F(TPrinterFixture, ADownloadUnderWayEndsWithItsWindow)
{
    web.ClearRules();
    web.Answer("/down/smartprinter.zip", THttpStub::TAnswer{200, "application/zip", {}, 0, true});
    auto owner = std::make_unique<QWidget>();
    auto* wizard = new TFUpdate(owner.get());
    wizard->show();
    const int threads = clienttest::ThreadCount();
    wizard->Button1->click();
    ASSERT_TRUE(web.WaitForRequests(1, 10000));
    EXPECT_GT(clienttest::ThreadCount(), threads);
    QDeadlineTimer quick(5000);
    owner.reset();
    EXPECT_FALSE(quick.hasExpired());
    EXPECT_EQ(clienttest::ThreadCount(), threads);
    EXPECT_TRUE(told.isEmpty());
}
