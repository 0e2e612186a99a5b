// Customer imports through the running main window: the address book's 导入向导 entry, the
// wizard over a workbook with 手机 and 姓名 paired, and the standard layout with its report. The
// customers appear in the tree and the result lists the rows left out with their reasons.
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "mainwindow/AddressBookPage.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "services/imports/ImportService.h"
#include "services/imports/w_Import.h"
#include "services/imports/w_ImportReport.h"
#include "services/imports/w_ImportResult.h"
#include "services/imports/w_ImportWizardDlg.h"
#include "services/imports/w_pelgramimport.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/MessageRecorder.h"
#include "tests/support/client/StuckFifo.h"
#include "tests/support/client/TestDatabase.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace testserver;
using clienttest::WaitFor;

namespace {

// Scans every widget the application owns and returns the first visible one that casts to W,
// matching objectName as well when a name is given. It returns null when none is visible, so
// callers pair it with WaitFor to poll until a dialog shows. Hidden instances are skipped, so a
// dialog closed in an earlier step is not picked up.
template <class W> W* OpenWindow(const char* name = nullptr)
{
    for (QWidget* w : QApplication::allWidgets())
        if (auto* window = qobject_cast<W*>(w);
            window && window->isVisible() && (!name || window->objectName() == QLatin1String(name)))
            return window;
    return nullptr;
}

// Each test signs in to a fresh test server and waits for the address book to load. The import
// file chooser is replaced by a hook that answers with the fields `chosen` and `chosenKind`, so a
// test sets those two before it presses a button that asks for a file.
class ImportsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The server has to be listening before SignIn, which connects to its port.
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
        page = session.form->AddressBookPage();
        ASSERT_NE(page, nullptr);
        // Every helper reads page->Book(); waiting until it exists and the first load is over
        // keeps the tests from racing that load.
        ASSERT_TRUE(WaitFor([&] { return page->Book() && !page->Loading(); }));
        // The hook ignores its parent, caption and filter arguments. It captures `this`, so it
        // returns whatever is in `chosen` when it is called, not at SetUp, and it writes
        // chosenKind only when the caller passes a kind pointer.
        TImportHooks::Get().ChooseFile = [this](QWidget*, const QString&, const QString&, int* kind) {
            if (kind)
                *kind = chosenKind;
            return chosen;
        };
    }
    void TearDown() override
    {
        // Puts back the hooks copied into `saved` when the fixture was built, ChooseFolder
        // included. Some tests replace it with lambdas that capture their own locals by reference,
        // so a later test must not call those.
        TImportHooks::Get() = saved;
        // Closes result, import and older-import windows that a failed assertion may have left
        // open, so they stay out of later OpenWindow lookups.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TImportResultDlg*>(w) || qobject_cast<TForm_Import*>(w) ||
                qobject_cast<TForm_pelgramimport*>(w))
                w->close();
    }
    TForm_Import* OpenImport()
    {
        // The import start dialog is reached through the page's context-menu action named
        // mi_Importwizard; null when the menu has no such action.
        QAction* entry = page->PopupMenu1()->findChild<QAction*>(QStringLiteral("mi_Importwizard"));
        if (!entry)
            return nullptr;
        entry->trigger();
        TForm_Import* form = nullptr;
        // WaitFor's result is ignored here; on timeout form stays null, which every caller checks.
        WaitFor([&] { return (form = OpenWindow<TForm_Import>()) != nullptr; });
        return form;
    }
    // The tests treat a result above 0 as found and 0 or less as absent.
    int CustomerWithMobile(const QString& mobile) const { return page->Book()->FindMobile(mobile, 0); }
    // Whether the address book's page says it holds no customer, once its pending look ran.
    bool EmptyNoteShown() const
    {
        TUCGroupBar* bar = session.form->Bars.CustomerBar;
        auto* note = bar->findChild<QLabel*>(QStringLiteral("EmptyNote"));
        // Three passes of processEvents let queued updates to the bar run before the label is
        // read. isVisibleTo(bar) judges visibility relative to the bar, not the screen.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return note && note->isVisibleTo(bar);
    }
    TQvImportWizardDlg* OpenWizard()
    {
        TForm_Import* form = OpenImport();
        if (!form)
            return nullptr;
        // The wizard is reached by checking RadioButton4 before Button5. ReportOfStandardFile
        // clicks Button5 with the radio left as it is and reaches the standard-layout report
        // instead.
        form->RadioButton4->setChecked(true);
        form->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
        TQvImportWizardDlg* wizard = nullptr;
        WaitFor([&] { return (wizard = OpenWindow<TQvImportWizardDlg>()) != nullptr; });
        return wizard;
    }
    TImportResultDlg* WaitForResult()
    {
        TImportResultDlg* result = nullptr;
        WaitFor([&] { return (result = OpenWindow<TImportResultDlg>()) != nullptr; });
        return result;
    }
    // The standard-layout import of a text file with these lines, up to its report page.
    TForm_ImportReport* ReportOfStandardFile(const QString& text)
    {
        // `chosen` must be set before the start dialog opens, because the ChooseFile hook reads it
        // when the dialog asks for a file.
        chosen = dir.filePath(QStringLiteral("list.txt"));
        QFile f(chosen);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(text.toUtf8());
        f.close();
        TForm_Import* form = OpenImport();
        if (!form)
            return nullptr;
        form->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
        TForm_ImportReport* report = nullptr;
        WaitFor([&] { return (report = OpenWindow<TForm_ImportReport>()) != nullptr; });
        // The report window can show before its second page is current; the helper waits for index
        // 1 and returns null if either wait times out.
        if (!report || !WaitFor([&] { return report->Pages->currentIndex() == 1; }))
            return nullptr;
        return report;
    }
    void MakeTableFixtures()
    {
        // The workbook fixtures, people.xls among them, are written into the temporary folder by a
        // Python script. The call blocks for at most 60 s, and the script has to exit with 0.
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../tools/make-table-fixtures.py"), dir.path()});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);
    }

    // Members are built in declaration order, so the server exists before the session that signs
    // in to it.
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;
    TAddressBookPage* page = nullptr;
    // Copied while the fixture is built, before SetUp installs its ChooseFile hook, so this holds
    // the hooks as they were before the test.
    TImportHooks saved = TImportHooks::Get();
    QString chosen;
    // The text test sets 2 and the HTML tests 5; whatever value is here is written through the
    // hook's kind pointer unchanged.
    int chosenKind = 1;
    QTemporaryDir dir;
};

// The start dialog's picture of the standard layout shows its sample numbers whole: in the
// first data row the mobile cell's ink keeps clear of both of the cell's borders.
TEST_F(ImportsEndToEnd, StandardLayoutPictureShowsTheSampleNumbersWhole)
{
    // Checks the picture as pixels: it finds the sheet's left border, then the lines above and
    // below the first data row, then the mobile cell's right border, and measures the dark pixels
    // between them.
    TForm_Import* form = OpenImport();
    ASSERT_NE(form, nullptr);
    const QImage picture = form->Image1->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    // A pixel counts as ink when its gray level is under 128 of 255.
    const auto dark = [&](int x, int y) { return qGray(picture.pixel(x, y)) < 128; };
    // The sheet's left border: the first column with a long dark run.
    const auto longRun = [&](int x) {
        // The run restarts at 0 on each light pixel and the scan stops once it reaches 60, so only
        // 60 dark pixels in a row make a border.
        int run = 0;
        for (int y = 0; y < picture.height() && run < 60; ++y)
            run = dark(x, y) ? run + 1 : 0;
        return run >= 60;
    };
    int left = 0;
    while (left < picture.width() && !longRun(left))
        ++left;
    // At least 50 more columns must lie right of the border for the line scan below.
    ASSERT_LT(left + 50, picture.width());
    // Its horizontal lines: the sheet's top, the header's bottom, the first data row's bottom.
    std::vector<int> lines;
    // A row is a line when every pixel from left to left+50 is dark. A row right under the last
    // line found (y equal to that line plus 1) joins it, so a line two pixels thick is counted
    // once; rows 10, 11 and 30 give {10, 30}.
    for (int y = 0; y < picture.height() && lines.size() < 3; ++y) {
        bool line = true;
        for (int x = left; x <= left + 50 && line; ++x)
            line = dark(x, y);
        if (line && (lines.empty() || y > lines.back() + 1))
            lines.push_back(y);
    }
    ASSERT_EQ(lines.size(), 3u);
    // Between the header's bottom line and the first data row's bottom line lies the cell that
    // holds the sample number.
    const int rowTop = lines[1], rowBottom = lines[2];
    const auto border = [&](int x) {
        for (int y = rowTop + 1; y < rowBottom; ++y)
            if (!dark(x, y))
                return false;
        return true;
    };
    // The right border is the first column, from two past the left border, that is dark over the
    // whole inside of the row; starting at left+2 steps over the left border itself.
    int right = left + 2;
    while (right < picture.width() && !border(right))
        ++right;
    ASSERT_LT(right, picture.width());
    // inkLeft starts at the right border and inkRight at the left border, so any dark pixel moves
    // both. With no ink they never cross, and the next assertion fails. The y range leaves out the
    // pixel next to each row line.
    int inkLeft = right, inkRight = left;
    for (int x = left + 1; x < right; ++x)
        for (int y = rowTop + 2; y < rowBottom - 1; ++y)
            if (dark(x, y)) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
            }
    ASSERT_LT(inkLeft, inkRight) << "no number in the cell";
    // At least 3 clear columns on each side: with the border at 20, ink that starts at 23 passes
    // and ink at 22 fails.
    EXPECT_GE(inkLeft - left, 3);
    EXPECT_GE(right - inkRight, 3);
}

TEST_F(ImportsEndToEnd, WizardOverAWorkbookPairsMobileAndName)
{
    // Builds people.xls in the temporary folder before the file hook hands it to the wizard.
    MakeTableFixtures();
    chosen = dir.filePath(QStringLiteral("people.xls"));

    TForm_Import* form = OpenImport();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("客户资料导入"));
    // The sample workbook and the pictures are kept in the program folder.
    EXPECT_TRUE(
        QFile::exists(QDir(TForm_Import::SampleFolder()).filePath(QStringLiteral("Pic/rs_import4.jpg"))));
    form->RadioButton4->setChecked(true);
    form->findChild<QPushButton*>(QStringLiteral("Button5"))->click();
    TQvImportWizardDlg* wizard = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (wizard = OpenWindow<TQvImportWizardDlg>()) != nullptr; }));
    // spSkinButton1 asks for the source through the ChooseFile hook, which returns people.xls.
    wizard->findChild<QPushButton*>(QStringLiteral("spSkinButton1"))->click();
    EXPECT_EQ(wizard->TableList->currentText(), QStringLiteral("Sheet1$"));
    EXPECT_EQ(wizard->PreviewList->topLevelItemCount(), 4);
    // A pair is made by choosing the source column and the target field, then pressing
    // MoveToRight; the pairs appear in that order.
    for (const auto& [source, target] : {std::pair{"F1", "手机"}, std::pair{"F2", "姓名"}}) {
        wizard->SrcField->setCurrentText(QLatin1String(source));
        wizard->DstField->setCurrentText(QString::fromUtf8(target));
        wizard->MoveToRight->click();
    }
    ASSERT_EQ(wizard->PairList->topLevelItemCount(), 2);
    // The first two values of F1 are the header and a number: the pair keeps "OK".
    EXPECT_EQ(wizard->PairList->topLevelItem(0)->text(0), QStringLiteral("OK"));
    // Column 3 shows the first values of the source column, joined by ';'.
    EXPECT_EQ(wizard->PairList->topLevelItem(0)->text(3), QStringLiteral("手机;13800138000"));
    wizard->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();

    TImportResultDlg* result = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (result = OpenWindow<TImportResultDlg>()) != nullptr; }));
    EXPECT_TRUE(result->SummaryLabel->text().startsWith(QStringLiteral("导入完成")))
        << result->SummaryLabel->text().toStdString();
    // The header row is no number; 013912345678 is 12 digits starting "01".
    QStringList reasons;
    // Column 0 holds the row's number and column 4 its reason.
    for (int i = 0; i < result->SkipList->topLevelItemCount(); ++i)
        reasons << result->SkipList->topLevelItem(i)->text(0) + u'|' +
                       result->SkipList->topLevelItem(i)->text(4);
    EXPECT_TRUE(reasons.contains(QStringLiteral("手机|号码不合法."))) << reasons.join(u';').toStdString();

    // The customers are in the tree, in a new group named after the file.
    ASSERT_TRUE(
        WaitFor([&] { return !page->Loading() && CustomerWithMobile(QStringLiteral("13800138000")) > 0; }));
    const int record = CustomerWithMobile(QStringLiteral("13800138000"));
    EXPECT_EQ(page->Book()->Customer(record)->Name, QStringLiteral("张三"));
    EXPECT_NE(page->CustomerNode(record), nullptr);
    EXPECT_EQ(page->Book()->Group(page->Book()->Customer(record)->GroupNo)->Name,
              QStringLiteral("people.xls"));
    EXPECT_GT(CustomerWithMobile(QStringLiteral("13900139000")), 0);
}

// A text file whose first line names its columns: the wizard reads that line as the heading
// (not counted, not imported as a bad number), and 自动 pairs the columns it names.
TEST_F(ImportsEndToEnd, WizardOverATextFileReadsItsHeadingAndPairsByIt)
{
    // The ChooseFile hook returns this path and the kind 2 for the wizard's source.
    chosen = dir.filePath(QStringLiteral("名单.txt"));
    chosenKind = 2;
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("手机,姓名,备注\r\n13800000101,欧阳明,老客户\r\n13800000102,司马青,新客户\r\n")
                .toUtf8());
    f.close();

    TQvImportWizardDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->findChild<QPushButton*>(QStringLiteral("spSkinButton1"))->click();
    // The table is named after the file, with '#' in place of the dot before the extension.
    EXPECT_EQ(wizard->TableList->currentText(), QStringLiteral("名单#txt"));
    // Only the two data lines are listed; the heading line is neither previewed nor counted.
    EXPECT_EQ(wizard->PreviewList->topLevelItemCount(), 2);
    EXPECT_TRUE(wizard->PreviewGroup->title().contains(QStringLiteral("共2条记录")))
        << wizard->PreviewGroup->title().toStdString();
    wizard->AutoMatch->click();
    QStringList pairs;
    for (int i = 0; i < wizard->PairList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* pair = wizard->PairList->topLevelItem(i);
        pairs << pair->text(0) + u'|' + pair->text(1) + u'|' + pair->text(2);
    }
    // AutoMatch pairs each column with the field of the same name, in the file's column order.
    EXPECT_EQ(pairs, (QStringList{"OK|手机|手机", "OK|姓名|姓名", "OK|备注|备注"}));
    wizard->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();

    TImportResultDlg* result = WaitForResult();
    ASSERT_NE(result, nullptr);
    // No skip at all shows the heading line was not imported as a bad number.
    EXPECT_EQ(result->SkipList->topLevelItemCount(), 0);
    ASSERT_TRUE(
        WaitFor([&] { return !page->Loading() && CustomerWithMobile(QStringLiteral("13800000102")) > 0; }));
    const auto customer = page->Book()->Customer(CustomerWithMobile(QStringLiteral("13800000102")));
    EXPECT_EQ(customer->Name, QStringLiteral("司马青"));
    EXPECT_EQ(customer->Remark, QStringLiteral("新客户"));
}

TEST_F(ImportsEndToEnd, PageStillCountsItsCustomersAfterAFailedAndAGoodWizardRun)
{
    // 26 customers in 我的客户, the group the user opens the wizard on.
    const int mine = page->Book()->Subgroups(0).value(0);
    ASSERT_EQ(page->Book()->Group(mine)->Name, QStringLiteral("我的客户"));
    // Numbers are 1390000 followed by i padded to four digits: i = 7 gives 13900000007.
    for (int i = 0; i < 26; ++i)
        CurrentAccount().Database->Exec(
            page->Book()->Connection(),
            QStringLiteral("insert into 用户表(手机, 组别, 姓名) values(?, ?, ?)"),
            {QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0')), mine,
             QStringLiteral("客户%1").arg(i)});
    // Rows written straight to the database reach the book only after a reload.
    session.form->ReloadAddressBook();
    ASSERT_EQ(page->Book()->CustomersOf(mine).size(), 26);
    EXPECT_FALSE(EmptyNoteShown());
    // Selecting the group makes it the current node when the wizard opens.
    session.form->Bars.CustomerBar->SelectNode(page->GroupNode(mine));

    // A run that fails (OK without a source): the result says so, the page still has them.
    TQvImportWizardDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    // OK with no source chosen; the result window then shows a run that did not finish.
    wizard->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    TImportResultDlg* result = WaitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->SummaryLabel->text().startsWith(QStringLiteral("导入没有完成")))
        << result->SummaryLabel->text().toStdString();
    result->close();
    // The page reloads after the result window closes; its counts are read only once loading ends.
    ASSERT_TRUE(WaitFor([&] { return !page->Loading(); }));
    EXPECT_FALSE(EmptyNoteShown());
    EXPECT_EQ(page->Book()->CustomersOf(mine).size(), 26);

    // A run that imports: the result names the group that received the rows.
    MakeTableFixtures();
    chosen = dir.filePath(QStringLiteral("people.xls"));
    wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    wizard->findChild<QPushButton*>(QStringLiteral("spSkinButton1"))->click();
    wizard->SrcField->setCurrentText(QStringLiteral("F1"));
    wizard->DstField->setCurrentText(QStringLiteral("手机"));
    wizard->MoveToRight->click();
    wizard->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    result = WaitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->SummaryLabel->text().contains(QStringLiteral("导入到组: people.xls")))
        << result->SummaryLabel->text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return !page->Loading(); }));
    EXPECT_FALSE(EmptyNoteShown());
    EXPECT_GT(CustomerWithMobile(QStringLiteral("13800138000")), 0);
}

TEST_F(ImportsEndToEnd, LeftOutRowsAreListedWholeWithTheirNumbersAndNames)
{
    // A stored 13811113333 makes both file rows with that number count as already existing, while
    // the second 13811112222 counts as repeated inside the file.
    CurrentAccount().Database->Exec(
        page->Book()->Connection(),
        QStringLiteral("insert into 用户表(手机, 组别, 姓名) values('13811113333', 1, '老客户')"));
    TForm_ImportReport* report = ReportOfStandardFile(
        QStringLiteral("手机\t姓名\t组名\r\n13811112222\t王五\t导入组\r\n13811112222\t重复的人\t导入组\r\n"
                       "13811113333\t新人\t导入组\r\n13811113333\t又一个\t导入组\r\n"));
    ASSERT_NE(report, nullptr);
    QTreeWidget* list = report->List_Failed;
    QStringList lines;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        lines << item->text(0) + u'|' + item->text(1) + u'|' + item->text(4);
        // Every text whole: its column is as wide as the text, and it is the cell's tool tip.
        for (int c = 0; c < list->columnCount(); ++c) {
            // Each column has to be at least as wide as its text in pixels in the list's font, so
            // nothing in the cell is cut off.
            EXPECT_GE(list->header()->sectionSize(c), list->fontMetrics().horizontalAdvance(item->text(c)))
                << item->text(c).toStdString();
            EXPECT_EQ(item->toolTip(c), item->text(c));
        }
    }
    // The two rows whose number is already stored come first, in file order, then the repeated
    // row.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("13811113333|新人|号码在原有资料中已经存在."),
                                  QStringLiteral("13811113333|又一个|号码在原有资料中已经存在."),
                                  QStringLiteral("13811112222|重复的人|导入资料中号码重复.")}));
    report->Button1->click();
    TImportResultDlg* result = WaitForResult();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->SkipList->topLevelItemCount(), 3);
    // The result window keeps the report's order, so item 2 is the repeated row.
    QTreeWidgetItem* repeated = result->SkipList->topLevelItem(2);
    EXPECT_EQ(repeated->text(0) + u'|' + repeated->text(1), QStringLiteral("13811112222|重复的人"));
    EXPECT_GE(result->SkipList->header()->sectionSize(4),
              result->SkipList->fontMetrics().horizontalAdvance(repeated->text(4)));
}

TEST_F(ImportsEndToEnd, StandardFileShowsItsReportThenWrites)
{
    TForm_ImportReport* report = ReportOfStandardFile(
        QStringLiteral("手机\t姓名\t组名\r\n13811112222\t王五\t导入组\r\n12345\t坏\t导入组\r\n13811112222"
                       "\t重\t导入组\r\n"));
    ASSERT_NE(report, nullptr);
    // The heading line is not counted: 3 data lines, one valid, and 12345 (a bad number) plus the
    // second 13811112222 (a repeat) make 2 invalid.
    EXPECT_EQ(report->Label2->text(), QStringLiteral("共有记录: 3 条"));
    EXPECT_EQ(report->Label3->text(), QStringLiteral("合法记录: 1 条"));
    EXPECT_EQ(report->Label4->text(), QStringLiteral("非法记录: 2 条"));
    ASSERT_EQ(report->List_Failed->topLevelItemCount(), 2);
    EXPECT_EQ(report->List_Failed->topLevelItem(0)->text(4), QStringLiteral("号码不合法."));
    EXPECT_EQ(report->List_Failed->topLevelItem(1)->text(0) + u'|' +
                  report->List_Failed->topLevelItem(1)->text(1),
              QStringLiteral("13811112222|重"));
    report->Button1->click();
    ASSERT_TRUE(
        WaitFor([&] { return !page->Loading() && CustomerWithMobile(QStringLiteral("13811112222")) > 0; }));
    const int record = CustomerWithMobile(QStringLiteral("13811112222"));
    // The customer lands in the group named by the file's 组名 column.
    EXPECT_EQ(page->Book()->Group(page->Book()->Customer(record)->GroupNo)->Name, QStringLiteral("导入组"));
    EXPECT_NE(page->CustomerNode(record), nullptr);
}

TEST_F(ImportsEndToEnd, OlderProgramsAddressBookLandsUnderItsOwnRoot)
{
    // The older program's user database (a SQLite stand-in with its tables).
    const QString install = dir.filePath(QStringLiteral("Pelgram2008"));
    ASSERT_TRUE(QDir().mkpath(install + QStringLiteral("/data/users")));
    {
        clienttest::TDbFile old;
        ASSERT_TRUE(old.Create(QStringLiteral("x.mdb")));
        old.db.ExecSQL(
            old.conn,
            QStringLiteral("create table 目录表(目录编号 integer, 上级目录 integer, 目录名称 varchar(50))"));
        old.db.ExecSQL(
            old.conn,
            QStringLiteral("create table 用户表(组别 integer, 手机 varchar(25), 姓名 varchar(20))"));
        old.db.ExecSQL(old.conn, QStringLiteral("insert into 目录表 values(1, 0, '老客户')"));
        old.db.ExecSQL(old.conn, QStringLiteral("insert into 用户表 values(1, '13822223333', '赵六')"));
        TQvDatabase::CloseConnections(old.conn);
        // The file is copied into data/users under the install folder, where Button2's listing
        // finds it as its only entry.
        ASSERT_TRUE(QFile::copy(old.path, install + QStringLiteral("/data/users/user1.mdb")));
    }
    // Captures `install` by reference; TearDown puts the original hook back before this local goes
    // away.
    TImportHooks::Get().ChooseFolder = [&](QWidget*, const QString&) { return install; };
    QAction* entry = page->PopupMenu1()->findChild<QAction*>(QStringLiteral("mi_PelgramImport"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    TForm_pelgramimport* form = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (form = OpenWindow<TForm_pelgramimport>()) != nullptr; }));
    form->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
    ASSERT_EQ(form->ListBox1->count(), 1);
    form->ListBox1->setCurrentRow(0);
    // spSkinSpeedButton2 imports the file selected in ListBox1.
    form->findChild<QPushButton*>(QStringLiteral("spSkinSpeedButton2"))->click();
    ASSERT_TRUE(
        WaitFor([&] { return !page->Loading() && CustomerWithMobile(QStringLiteral("13822223333")) > 0; }));
    const auto customer = page->Book()->Customer(CustomerWithMobile(QStringLiteral("13822223333")));
    const TAddressGroup* group = page->Book()->Group(customer->GroupNo);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Name, QStringLiteral("老客户"));
    // The old group is placed under a root group named Pelgram数据, not at the top level.
    EXPECT_EQ(page->Book()->Group(group->Parent)->Name, QStringLiteral("Pelgram数据"));
}

// The import wizard over an HTML page: a page of a million empty elements (a few MB, far under
// the file bound) is refused while it is parsed, a page with its table is read, and a FIFO is
// refused without being opened.
TEST_F(ImportsEndToEnd, WizardOverHtmlIsBoundedByItsElements)
{
    const QByteArray table = "<html><body><table><tr><td>手机</td></tr><tr><td>13800000001</td></tr></table>";
    auto html = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // 1 100 000 empty <br> elements, about 4.4 MB: more than the 1 000 000 elements named in the
    // refusal text checked in the next test.
    const QString bomb = html("bomb.html", table + QByteArray("<br>").repeated(1'100'000) + "</body></html>");
    const QString plain = html("plain.html", table + "</body></html>");
    clienttest::TStuckFifo fifo(dir.filePath(QStringLiteral("fifo.html")));
    ASSERT_TRUE(fifo.Made());
    chosenKind = 5;
    // Each file is paired with the number of tables the wizard should list: none for the large
    // page and the FIFO, one for the plain page.
    for (const auto& [file, tables] : {std::pair{bomb, 0}, std::pair{plain, 1}, std::pair{fifo.Path(), 0}}) {
        SCOPED_TRACE(file.toStdString());
        chosen = file;
        TQvImportWizardDlg* wizard = OpenWizard();
        ASSERT_NE(wizard, nullptr);
        wizard->findChild<QPushButton*>(QStringLiteral("spSkinButton1"))->click();
        EXPECT_EQ(wizard->TableList->count(), tables);
        // The wizard is dismissed and the test waits until none is visible, so the next OpenWizard
        // does not find this one.
        wizard->reject();
        ASSERT_TRUE(WaitFor([&] { return OpenWindow<TQvImportWizardDlg>() == nullptr; }));
    }
    // Released() still being false at the end is what shows, as the heading says, that the FIFO
    // was refused without being opened.
    EXPECT_FALSE(fifo.Released());
}

// One wizard, a readable page chosen first and then pages it cannot read (a million empty
// elements, a FIFO): each refusal is said at once, in Chinese, and the first page's preview and
// pairs go; 确定 then names the refused file's reason, not a table of the first.
TEST_F(ImportsEndToEnd, WizardSaysAtOnceWhyAChosenFileCannotBeReadAndDropsTheOldPreview)
{
    auto html = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray table = "<html><body><table><tr><td>手机</td><td>姓名</td></tr>"
                             "<tr><td>13800000001</td><td>甲</td></tr></table>";
    const QString plain = html("plain.html", table + "</body></html>");
    const QString bomb = html("bomb.html", table + QByteArray("<br>").repeated(1'100'000) + "</body></html>");
    clienttest::TStuckFifo fifo(dir.filePath(QStringLiteral("fifo.html")));
    ASSERT_TRUE(fifo.Made());
    chosenKind = 5;
    TQvImportWizardDlg* wizard = OpenWizard();
    ASSERT_NE(wizard, nullptr);
    auto choose = [&](const QString& file) {
        chosen = file;
        wizard->findChild<QPushButton*>(QStringLiteral("spSkinButton1"))->click();
    };
    // Records the texts of message boxes shown while it exists, so each choice's refusal text can
    // be compared.
    clienttest::TMessageRecorder boxes;
    choose(plain);
    ASSERT_EQ(wizard->PreviewList->topLevelItemCount(), 1);
    // Pairs the plain page's columns so the refusals below can be seen to drop those pairs.
    wizard->AutoMatchClick();
    ASSERT_FALSE(wizard->PairList->topLevelItemCount() == 0);
    ASSERT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(u'|').toStdString();

    struct Refused {
        QString file;
        QString box;
    };
    const Refused refused[] = {
        {bomb, QStringLiteral("无法读取[bomb.html]: 网页的元素超过1000000个")},
        {fifo.Path(), QStringLiteral("无法读取[fifo.html]: fifo.html 不是普通文件, 不能读取")},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.file.toStdString());
        boxes.texts.clear();
        choose(r.file);
        // Exactly one box for each refusal, naming the file and its reason.
        EXPECT_EQ(boxes.texts, QStringList{r.box});
        // The source edit keeps the refused path even though nothing from it was read.
        EXPECT_EQ(wizard->DataSourceEdit->text(), r.file);
        EXPECT_EQ(wizard->TableList->count(), 0);
        EXPECT_EQ(wizard->PreviewList->topLevelItemCount(), 0);
        EXPECT_EQ(wizard->PairList->topLevelItemCount(), 0);
        EXPECT_TRUE(wizard->PreviewGroup->title().contains(QStringLiteral("共0条记录")))
            << wizard->PreviewGroup->title().toStdString();
    }
    // The large page is chosen again, so OK runs on its refusal and not on the plain page read
    // earlier.
    choose(bomb);
    wizard->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    TImportResultDlg* result = WaitForResult();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->SummaryLabel->text().contains(QStringLiteral("网页的元素超过1000000个")))
        << result->SummaryLabel->text().toStdString();
    // 0 or less means not found: no row of the earlier plain page was imported.
    EXPECT_LE(CustomerWithMobile(QStringLiteral("13800000001")), 0);
    EXPECT_FALSE(fifo.Released());
}

// Pelgram数据导入 of a small file whose 用户表 is a view that never ends (a recursive one, with
// rows or without): the read runs off the window's thread within its bounds and stops with the
// open error; nothing is copied.
TEST_F(ImportsEndToEnd, OlderAddressBookWithAnEndlessViewIsReadWithinBounds)
{
    const QString install = dir.filePath(QStringLiteral("Pelgram2008"));
    ASSERT_TRUE(QDir().mkpath(install + QStringLiteral("/data/users")));
    // The older program's file as SQLite writes it (the database layer makes no such view).
    auto write = [&](const QString& name, const char* where) {
        sqlite3* db = nullptr;
        const QByteArray path = QFile::encodeName(install + QStringLiteral("/data/users/") + name);
        ASSERT_EQ(sqlite3_open(path.constData(), &db), SQLITE_OK);
        const QByteArray sql =
            QByteArray(
                "create table 目录表(目录编号 integer, 上级目录 integer, 目录名称 text);"
                "insert into 目录表 values(1, 0, '老客户');"
                "create view 用户表 as with recursive r(n) as (select 1 union all select n + 1 from r) "
                "select 1 as 组别, '138' || n as 手机, 'x' as 姓名 from r ") +
            where + ";";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    };
    write(QStringLiteral("rows.mdb"), "");
    write(QStringLiteral("silent.mdb"), "where n < 0"); // no row, ever
    TImportHooks::Get().ChooseFolder = [&](QWidget*, const QString&) { return install; };
    // The number of groups before any import; it must be the same after both files are refused.
    const int groups = page->Book()->GroupCount();
    for (const QString& file : {QStringLiteral("rows.mdb"), QStringLiteral("silent.mdb")}) {
        SCOPED_TRACE(file.toStdString());
        clienttest::TMessageRecorder boxes;
        page->PopupMenu1()->findChild<QAction*>(QStringLiteral("mi_PelgramImport"))->trigger();
        TForm_pelgramimport* form = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (form = OpenWindow<TForm_pelgramimport>()) != nullptr; }));
        // 30 000 cells at three per row stop the endless rows after 10 000; the 2 s limit stops
        // the view that yields nothing.
        form->ReadLimits.maxCells = 30000; // rows of three cells
        form->ReadLimits.readSeconds = 2;
        form->findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        const QList<QListWidgetItem*> items = form->ListBox1->findItems(file, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        form->ListBox1->setCurrentItem(items.front());
        // A timer ticking every 5 ms while the import runs shows that the window's thread kept
        // handling events.
        int ticks = 0; // the window's thread goes on while the file is read
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(5);
        form->findChild<QPushButton*>(QStringLiteral("spSkinSpeedButton2"))->click();
        // Each file gives exactly one message box, the open error, and no other.
        EXPECT_EQ(boxes.texts, QStringList{TPelgramImport::OpenError});
        EXPECT_GT(ticks, 0);
        form->close();
    }
    EXPECT_EQ(page->Book()->GroupCount(), groups);
}

} // namespace
