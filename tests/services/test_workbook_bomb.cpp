// Hostile workbooks of a few KB or MB chosen in each window that reads a file: the import
// wizard, the customer import's standard file, the workbench's 从无格式文件导入, 从纯号码文件导入 and
// 从活动的Excel文件导入一对一短信, and the candidate panel's 导入手机号码文件. Each runs in a child
// process whose memory is bounded. One whose shared strings hide an entity bomb behind an EBCDIC
// declaration is refused with its reason in Chinese and adds nothing; one whose shared string
// is a single cell of 950 million characters is read within the bound, the cell cut; and 取消,
// pressed while such a cell is unpacked or once it is, ends the thread that reads it.
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "services/addressbook/AddressBookService.h"
#include "services/imports/OffThreadRead.h"
#include "services/imports/StandardImport.h"
#include "services/imports/w_ImportReport.h"
#include "services/imports/w_ImportWizardDlg.h"
#include "services/sms/RowMessages.h"
#include "services/sms/w_CandidatePanel.h"
#include "services/sms/w_pelgram.h"
#include "tests/support/LongCellWorkbook.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MessageRecorder.h"
#include "tests/support/client/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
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

// How far this process has read the file at path: the offset of its descriptor open on it; -1
// while none is.
qint64 ReadOffset(const QString& path)
{
    const QString file = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() != file)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("pos:"))
                return line.mid(4).trimmed().toLongLong();
    }
    return -1;
}

// The threads of this process that read an outside file now.
int ReadingThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == imports::ReadThreadName)
            ++n;
    }
    return n;
}

// The visible progress window of a read, if any.
QProgressDialog* ReadProgress()
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* progress = qobject_cast<QProgressDialog*>(w);
            progress && progress->objectName() == u"ReadProgress" && progress->isVisible())
            return progress;
    return nullptr;
}

// Presses 取消 of the read's progress window, as a person would, the first time it shows while
// ready() holds; sees, meanwhile, whether the read has ended before that.
class TCancelWhen {
public:
    explicit TCancelWhen(std::function<bool()> ready) : m_ready(std::move(ready))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (pressed)
                return;
            if (QProgressDialog* progress = ReadProgress(); progress && m_ready()) {
                progress->findChild<QPushButton*>()->click();
                pressed = true;
            }
        });
        m_timer.start(2);
    }
    bool pressed = false;

private:
    std::function<bool()> m_ready;
    QTimer m_timer;
};

// Bounds this process's address space to what it holds now and `more`. Not under the
// sanitizers, whose shadow memory needs more address space than any bound: there the reads
// run unbounded (and still must refuse the file).
void BoundMemory(rlim_t more)
{
#ifndef TAVIMO_TEST_SANITIZED
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + more;
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(3);
#else
    (void)more;
#endif
}

constexpr rlim_t kOneAndAHalfGB = rlim_t(3) << 29;
constexpr rlim_t kOneGB = rlim_t(1) << 30;
constexpr rlim_t kThreeGB = rlim_t(3) << 30;
// How long the workbench's loads of these files are waited for: a read of hundreds of MB on a
// busy machine.
constexpr int kLoadMs = 120'000;

// The child's part: bounds its memory, runs the read and ends with 0 when what the user was
// told (and what changed) is expected, else 1 with what it was.
[[noreturn]] void ReadBounded(const std::function<QStringList()>& read, const QStringList& expected,
                              rlim_t more = kOneAndAHalfGB)
{
    BoundMemory(more);
    const QStringList told = read();
    if (told == expected)
        std::_Exit(0);
    std::fprintf(stderr, "told: %s\n", told.join(QStringLiteral(" | ")).toUtf8().constData());
    std::_Exit(1);
}

// The long-cell workbook, made once by the test program and found again by its children (each
// starts the program anew, with the environment it was given).
QString LongCellFile(const longcell::TLongCell& cell)
{
    static QTemporaryDir dir; // removed when the program that made the files ends
    const QString file = QStringLiteral("long%1%2-%3-%4-%5.xlsx")
                             .arg(cell.count)
                             .arg(cell.stored ? "s" : "")
                             .arg(cell.rows)
                             .arg(cell.strings)
                             .arg(cell.width);
    const QByteArray name = "TAVIMO_TEST_" + file.toLatin1().replace('.', '_').replace('-', '_');
    const QString made = qEnvironmentVariable(name.constData());
    if (!made.isEmpty() && QFile::exists(made))
        return made;
    const QString path = dir.filePath(file);
    EXPECT_TRUE(longcell::WriteLongCell(path, cell));
    qputenv(name.constData(), QFile::encodeName(path));
    return path;
}

// What a window shows of the first row it read: its number and the length of its second cell.
QStringList FirstRow(const QStringList& row)
{
    return row.size() < 2 ? QStringList{QStringLiteral("no row")}
                          : QStringList{row[0], QString::number(row[1].size())};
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

    // A window that reads a workbook: what it tells the user and what it shows or changes
    // after reading file; what that is when the file is refused for reason, and when it is
    // read (its second cell, shared string 0, cut to 65 536 characters).
    struct TWindow {
        const char* what;
        std::function<QStringList(const QString& file)> read;
        std::function<QStringList(const QString& reason)> refused;
        std::function<QStringList(const QString& file)> readCut;
    };
    std::vector<TWindow> Windows()
    {
        return {
            {"通讯录 导入向导: 数据导入向导 浏览",
             [&](const QString& file) {
                 clienttest::TMessageRecorder boxes;
                 TQvImportWizardDlg wizard(*db);
                 wizard.SetSourceFile(file, 1);
                 const QTreeWidgetItem* first = wizard.PreviewList->topLevelItem(0);
                 return boxes.texts << QString::number(wizard.PreviewList->topLevelItemCount())
                                    << FirstRow(first ? QStringList{first->text(1), first->text(2)}
                                                      : QStringList());
             },
             [](const QString& reason) {
                 return QStringList{QStringLiteral("无法读取[Sheet1$]: ") + reason, QStringLiteral("0"),
                                    QStringLiteral("no row")};
             },
             [](const QString&) {
                 return QStringList{QStringLiteral("1"), QStringLiteral("13800138000"),
                                    QStringLiteral("65536")};
             }},
            {"客户资料导入: 标准格式的文件",
             [&](const QString& file) {
                 clienttest::TMessageRecorder boxes;
                 TForm_ImportReport report(*db, db->UserConnection);
                 report.FileName = file;
                 report.RunImport();
                 return boxes.texts;
             },
             [](const QString& reason) { return QStringList{TStandardImport::BadWorkbook + u'\n' + reason}; },
             [](const QString&) { return QStringList(); }},
            {"企业短信: 从无格式文件导入",
             [&](const QString& file) {
                 clienttest::TMessageRecorder boxes;
                 TDataModule1 module;
                 TForm_pelgram window;
                 window.AddReceivers(QStringList{QStringLiteral("13900000009")});
                 window.LoadFreeFiles({file});
                 EXPECT_TRUE(clienttest::WaitFor([&] { return !window.Loading(); }, kLoadMs));
                 return boxes.texts + window.ReceiverNumbers.Numbers();
             },
             [](const QString& reason) {
                 return QStringList{reason, QStringLiteral("13900000009")};
             },
             [](const QString&) { return QStringList{QStringLiteral("13800138000")}; }},
            {"企业短信: 从纯号码文件导入",
             [&](const QString& file) {
                 clienttest::TMessageRecorder boxes;
                 TDataModule1 module;
                 TForm_pelgram window;
                 window.AddReceivers(QStringList{QStringLiteral("13900000009")});
                 window.LoadNumberFile(file);
                 EXPECT_TRUE(clienttest::WaitFor([&] { return !window.Loading(); }, kLoadMs));
                 return boxes.texts + window.ReceiverNumbers.Numbers();
             },
             [](const QString& reason) {
                 return QStringList{reason, QStringLiteral("13900000009")};
             },
             [](const QString& file) {
                 // A line of the number and the cut cell is no line of a number.
                 return QStringList{QStringLiteral("文件中没有找到号码: ") + QFileInfo(file).fileName()};
             }},
            {"企业短信: 从活动的Excel文件导入一对一短信",
             [&](const QString& file) {
                 clienttest::TMessageRecorder boxes;
                 TFExcelImPort dialog;
                 const bool loaded = dialog.LoadFile(file);
                 return boxes.texts << QString::number(loaded) << QString::number(dialog.Rows.RowCount());
             },
             [](const QString& reason) {
                 return QStringList{reason, QStringLiteral("0"), QStringLiteral("0")};
             },
             [](const QString&) {
                 return QStringList{QStringLiteral("1"), QStringLiteral("1")};
             }},
            {"企业短信: 导入手机号码文件",
             [&](const QString& file) {
                 clienttest::TMessageRecorder boxes;
                 TAddressBook book(*db, db->UserConnection);
                 book.Load();
                 const int groups = book.GroupCount();
                 TCandidateSources sources;
                 sources.Book = &book;
                 TCandidatePanel panel(nullptr, sources, [](const candidates::TCandidateBatch&) {});
                 panel.AskOpenFiles = [&] { return QStringList{file}; };
                 panel.spSkinPopupMenu1->findChild<QAction*>(QStringLiteral("N_ImportFiles"))->trigger();
                 return boxes.texts << QString::number(book.GroupCount() - groups);
             },
             [](const QString& reason) {
                 return QStringList{reason, QStringLiteral("0")};
             },
             [](const QString&) { return QStringList{QStringLiteral("1")}; }},
        };
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(WorkbookBomb, EachWindowThatReadsAFileRefusesItWithItsReasonAndLives)
{
    for (const TWindow& window : Windows()) {
        SCOPED_TRACE(window.what);
        EXPECT_EXIT(ReadBounded([&] { return window.read(path); }, window.refused(kReason)),
                    testing::ExitedWithCode(0), "");
    }
}

// Workbooks of a few MB that a window could only hold in more than 1 GB or read in more than
// 30 s, and one it can read: each window, with 1 GB more than it holds, refuses the first two
// with their reasons and reads the third, its long cell cut as it is read. Before: the issue's
// workbook (one cell of 950 million characters) was held as bytes, text and the parser's copy,
// the cell built whole, then "内存不足, 无法读取文件."; a table padded to 50 million cells took
// 2.3 GB.
TEST_F(WorkbookBomb, EachWindowReadsOrRefusesAWorkbookOfAFewMBWithinOneGB)
{
    struct File {
        const char* what;
        QString path;
        QString reason;   // empty: read
        bool everyWindow; // else the import wizard (one table) and the workbench (every table)
    };
    const File files[] = {
        {"the issue's: one cell of 950 million characters", LongCellFile({950'000'000}),
         QStringLiteral("工作簿解压后超过402653184字节"), true},
        {"two million rows padded to 25 cells", LongCellFile({1, false, 1'990'000, 0, 25}),
         QStringLiteral("表格太大"), false},
        {"one cell of 30 million characters", LongCellFile({30'000'000}), {}, true},
    };
    for (const File& file : files) {
        ASSERT_LT(QFile(file.path).size(), 8 << 20) << file.what;
        for (const TWindow& window : Windows()) {
            if (!file.everyWindow && !QByteArrayView(window.what).contains("数据导入向导") &&
                !QByteArrayView(window.what).contains("从无格式文件导入"))
                continue;
            SCOPED_TRACE(std::string(window.what) + ", " + file.what);
            EXPECT_EXIT(
                ReadBounded([&] { return window.read(file.path); },
                            file.reason.isEmpty() ? window.readCut(file.path) : window.refused(file.reason),
                            kOneGB),
                testing::ExitedWithCode(0), "");
        }
    }
}

} // namespace

// 取消 pressed in the progress window of 数据导入向导 and of the workbench's 从无格式文件导入 while
// a part of the workbook is unpacked (four million shared strings, read as they are unpacked),
// and once all the bytes of a long cell are, while the sheet after it is read (before: the
// thread decoded and parsed the cell on, holding its copies, after the window had closed; the
// workbench had no 取消). The thread that reads ends, nothing is said and nothing changes.
TEST_F(WorkbookBomb, CancelEndsTheReadingThreadWhileAPartIsUnpackedAndOnceItIs)
{
    struct Phase {
        const char* what;
        QString file;
        std::function<bool(qint64 offset, std::pair<qint64, qint64> part)> ready;
    };
    const Phase phases[] = {
        {"while the shared strings are unpacked", LongCellFile({1, false, 0, 4'000'000}),
         [](qint64 at, std::pair<qint64, qint64> part) { return at > part.first && at < part.second; }},
        // Stored as it is, so that once its bytes are read it is all unpacked; a million rows
        // after it.
        {"once the long cell is unpacked", LongCellFile({240'000'000, true, 1'000'000}),
         [](qint64 at, std::pair<qint64, qint64> part) { return at >= part.second; }},
    };
    struct Window {
        const char* what;
        // Reads file (取消 is pressed meanwhile); what was told and what the window shows.
        std::function<QStringList(const QString& file)> read;
        QStringList unchanged;
    };
    const Window windows[] = {
        {"数据导入向导",
         [&](const QString& file) {
             clienttest::TMessageRecorder boxes;
             TQvImportWizardDlg wizard(*db);
             wizard.SetSourceFile(file, 1);
             return boxes.texts << QString::number(wizard.PreviewList->topLevelItemCount());
         },
         {QStringLiteral("0")}},
        {"从无格式文件导入",
         [&](const QString& file) {
             clienttest::TMessageRecorder boxes;
             TDataModule1 module;
             TForm_pelgram window;
             window.AddReceivers(QStringList{QStringLiteral("13900000009")});
             window.LoadFreeFiles({file});
             EXPECT_TRUE(clienttest::WaitFor([&] { return !window.Loading(); }, kLoadMs));
             return boxes.texts + window.ReceiverNumbers.Numbers();
         },
         {QStringLiteral("13900000009")}},
    };
    for (const Phase& phase : phases) {
        const std::pair<qint64, qint64> shared = longcell::PartData(phase.file, "xl/sharedStrings.xml");
        ASSERT_GT(shared.second, shared.first);
        for (const Window& window : windows) {
            SCOPED_TRACE(std::string(window.what) + ", " + phase.what);
            const auto read = [&] {
                TCancelWhen cancel([&] { return phase.ready(ReadOffset(phase.file), shared); });
                QStringList seen = window.read(phase.file);
                const bool ended = clienttest::WaitFor([] { return ReadingThreads() == 0; });
                seen.prepend(ended ? QStringLiteral("the reading thread ended")
                                   : QStringLiteral("the reading thread still runs"));
                seen.prepend(cancel.pressed ? QStringLiteral("取消") : QStringLiteral("ended before 取消"));
                return seen;
            };
            // The bound only keeps a read that runs away from taking the machine.
            EXPECT_EXIT(
                ReadBounded(read,
                            QStringList{QStringLiteral("取消"), QStringLiteral("the reading thread ended")} +
                                window.unchanged,
                            kThreeGB),
                testing::ExitedWithCode(0), "");
        }
    }
}
