// A workbook of a few KB whose shared strings hide an entity bomb behind an EBCDIC declaration,
// chosen in each window that reads a file: the import wizard, the customer import's standard
// file, the workbench's 从无格式文件导入, 从纯号码文件导入 and 从活动的Excel文件导入一对一短信, and the
// candidate panel's 导入手机号码文件. Each runs in a child process whose memory is bounded: each
// refuses the file with its reason in Chinese, adds nothing, and the child lives to say so.
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "services/addressbook/AddressBookService.h"
#include "services/imports/StandardImport.h"
#include "services/imports/w_ImportReport.h"
#include "services/imports/w_ImportWizardDlg.h"
#include "services/sms/RowMessages.h"
#include "services/sms/w_CandidatePanel.h"
#include "services/sms/w_pelgram.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MessageRecorder.h"
#include "tests/support/client/TestDatabase.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVIMO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVIMO_TEST_SANITIZED 1
#endif
#endif

namespace {

const QString kReason = QStringLiteral("工作簿的部件xl/sharedStrings.xml格式不正确");

// Sheet1 with a number and shared string 0; the shared strings' declaration names IBM037 with a
// line end either side of its '=', and go on in that code page with an entity of 4 000
// characters referred to two million times (8 000 million characters once expanded).
QString WriteBomb(const QString& path)
{
    QStringEncoder ebcdic("IBM037");
    const QByteArray shared =
        "<?xml version=\"1.0\" encoding\n=\n\"IBM037\"?>" +
        QByteArray(ebcdic.encode(QStringLiteral("<!DOCTYPE sst [<!ENTITY e \"") + QString(4000, u'x') +
                                 QStringLiteral("\">]><sst><si><t>") +
                                 QStringLiteral("&e;").repeated(2'000'000) +
                                 QStringLiteral("</t></si></sst>")));
    const QByteArray parts[][2] = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"Sheet1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData><row><c><v>13800138000</v></c><c t=\"s\"><v>0</v></c>"
         "</row></sheetData></worksheet>"},
        {"xl/sharedStrings.xml", shared},
    };
    int rc = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, bytes] : parts) {
        zip_source_t* s = zip_source_buffer(z, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        EXPECT_GE(zip_file_add(z, name.constData(), s, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(z), 0); // the parts are compressed here, while their bytes live
    return path;
}

// Bounds this process's address space to what it holds now and 1.5 GB more. Not under the
// sanitizers, whose shadow memory needs more address space than any bound: there the reads
// run unbounded (and still must refuse the file).
void BoundMemory()
{
#ifndef TAVIMO_TEST_SANITIZED
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(3) << 29);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
#endif
}

// The child's part: bounds its memory, runs the read and ends with 0 when what the user was
// told (and what changed) is expected, else 1 with what it was.
[[noreturn]] void ReadBounded(const std::function<QStringList()>& read, const QStringList& expected)
{
    BoundMemory();
    const QStringList told = read();
    if (told == expected)
        std::_Exit(0);
    std::fprintf(stderr, "told: %s\n", told.join(QStringLiteral(" | ")).toUtf8().constData());
    std::_Exit(1);
}

class WorkbookBomb : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        // Each child starts the program anew, so nothing of this one's threads comes along.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        ASSERT_TRUE(Prepare(QStringLiteral("bomb")));
        ASSERT_TRUE(db->OpenUser());
        path = WriteBomb(dir.filePath(QStringLiteral("bomb.xlsx")));
        ASSERT_LT(QFile(path).size(), 64 << 10);
    }
    QTemporaryDir dir;
    QString path;
};

TEST_F(WorkbookBomb, EachWindowThatReadsAFileRefusesItWithItsReasonAndLives)
{
    struct Case {
        const char* what;
        std::function<QStringList()> read; // what the user was told, then what changed
        QStringList expected;
    };
    const Case cases[] = {
        {"通讯录 导入向导: 数据导入向导 浏览",
         [&] {
             clienttest::TMessageRecorder boxes;
             TQvImportWizardDlg wizard(*db);
             wizard.SetSourceFile(path, 1);
             return boxes.texts;
         },
         {QStringLiteral("无法读取[Sheet1$]: ") + kReason}},
        {"客户资料导入: 标准格式的文件",
         [&] {
             clienttest::TMessageRecorder boxes;
             TForm_ImportReport report(*db, db->UserConnection);
             report.FileName = path;
             report.RunImport();
             return boxes.texts;
         },
         {TStandardImport::BadWorkbook + u'\n' + kReason}},
        {"企业短信: 从无格式文件导入 and 从纯号码文件导入",
         [&] {
             clienttest::TMessageRecorder boxes;
             TDataModule1 module;
             TForm_pelgram window;
             window.AddReceivers(QStringList{QStringLiteral("13900000009")});
             window.LoadFreeFiles({path});
             EXPECT_TRUE(clienttest::WaitFor([&] { return !window.Loading(); }));
             window.LoadNumberFile(path);
             EXPECT_TRUE(clienttest::WaitFor([&] { return !window.Loading(); }));
             return boxes.texts + window.ReceiverNumbers.Numbers();
         },
         {kReason, kReason, QStringLiteral("13900000009")}},
        {"企业短信: 从活动的Excel文件导入一对一短信",
         [&] {
             clienttest::TMessageRecorder boxes;
             TFExcelImPort dialog;
             const bool loaded = dialog.LoadFile(path);
             return boxes.texts << QString::number(loaded) << QString::number(dialog.Rows.RowCount());
         },
         {kReason, QStringLiteral("0"), QStringLiteral("0")}},
        {"企业短信: 导入手机号码文件",
         [&] {
             clienttest::TMessageRecorder boxes;
             TAddressBook book(*db, db->UserConnection);
             book.Load();
             const int groups = book.GroupCount();
             TCandidateSources sources;
             sources.Book = &book;
             TCandidatePanel panel(nullptr, sources, [](const candidates::TCandidateBatch&) {});
             panel.AskOpenFiles = [&] { return QStringList{path}; };
             panel.spSkinPopupMenu1->findChild<QAction*>(QStringLiteral("N_ImportFiles"))->trigger();
             return boxes.texts << QString::number(book.GroupCount() - groups);
         },
         {kReason, QStringLiteral("0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(ReadBounded(c.read, c.expected), testing::ExitedWithCode(0), "");
    }
}

} // namespace
