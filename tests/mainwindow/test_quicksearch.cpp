// The quick search: the matching rules over colleagues and customers, typed wildcards as
// data, stopping, and the search box offscreen against a large directory.
#include "core/QvDb.h"
#include "mainwindow/CustomerIndex.h"
#include "mainwindow/QuickSearch.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/uUCGroupBar.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/SearchData.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quicksearch;
using clienttest::WaitFor;

namespace {

using testsupport::CustomerDb;

QStringList describe(const QList<TSearchLine>& lines)
{
    QStringList out;
    for (const TSearchLine& l : lines)
        out << QStringLiteral("%1 %2 %3").arg(l.Kind).arg(l.Name, l.Number);
    return out;
}

QList<TSearchLine> search(const QList<TSearchColleague>& colleagues, CustomerDb* db, const QString& text)
{
    std::atomic<bool> stop{false};
    QList<TSearchLine> lines;
    EXPECT_TRUE(MatchColleagues(colleagues, text, lines, stop));
    if (db) {
        TCustomerIndex customers;
        EXPECT_TRUE(MatchCustomers(customers, db->db, db->conn, text, lines, stop));
    }
    return lines;
}

} // namespace

TEST(QuickSearch, ColleagueLines)
{
    const QList<TSearchColleague> colleagues = {
        {1, QStringLiteral("张三"), QStringLiteral("13812345678"), QStringLiteral("13800001111"),
         QStringLiteral("销售")},
        {2, QStringLiteral("李138"), QStringLiteral("13912345678"), QStringLiteral("02155550000"),
         QStringLiteral("研发")},
        {3, QStringLiteral("王138"), {}, {}, QStringLiteral("研发")},
        {4, QStringLiteral("赵四"), QStringLiteral("15900000000"), QStringLiteral("1380000"), {}},
    };
    // Mobile before phone before name; a name match gives every number, mobile first.
    EXPECT_EQ(describe(search(colleagues, nullptr, QStringLiteral("138"))),
              (QStringList{"1 张三 13812345678", "1 李138 13912345678", "1 李138 02155550000", "1 王138 ",
                           "1 赵四 1380000"}));
    EXPECT_EQ(search(colleagues, nullptr, QStringLiteral("138")).first().Id, QStringLiteral("1"));
    EXPECT_TRUE(search(colleagues, nullptr, QStringLiteral("abc")).isEmpty());
}

// The directory lists a colleague once per department; the search lists the colleague once.
TEST(QuickSearch, AColleagueOfTwoDepartmentsIsListedOnce)
{
    const QList<TSearchColleague> colleagues = {
        {1, QStringLiteral("张三"), QStringLiteral("13810000001"), {}, QStringLiteral("销售部")},
        {2, QStringLiteral("李四"), QStringLiteral("13810000002"), {}, QStringLiteral("销售部")},
        {1, QStringLiteral("张三"), QStringLiteral("13810000001"), {}, QStringLiteral("总经办")},
    };
    EXPECT_EQ(describe(search(colleagues, nullptr, QStringLiteral("张"))),
              (QStringList{"1 张三 13810000001"}));
    EXPECT_EQ(describe(search(colleagues, nullptr, QStringLiteral("1381"))),
              (QStringList{"1 张三 13810000001", "1 李四 13810000002"}));
}

TEST(QuickSearch, TenLinesAtMostColleaguesFirst)
{
    QList<TSearchColleague> colleagues;
    for (int i = 0; i < 12; ++i)
        colleagues.append({i + 1,
                           QStringLiteral("同事%1").arg(i),
                           QStringLiteral("1380000%1").arg(i, 4, 10, QChar(u'0')),
                           {},
                           {}});
    CustomerDb db({{"客户", "13811112222", "13833334444", "某公司"}});
    QList<TSearchLine> lines = search(colleagues, &db, QStringLiteral("138"));
    ASSERT_EQ(lines.size(), 10);
    for (const TSearchLine& l : lines)
        EXPECT_EQ(l.Kind, 1);

    // Eight colleague lines, then the first customer's two long numbers fill the list.
    colleagues.resize(8);
    CustomerDb two(
        {{"甲客户138", "13811112222", "13833334444", "甲"}, {"乙客户138", "13855556666", "", "乙"}});
    lines = search(colleagues, &two, QStringLiteral("客户138"));
    EXPECT_EQ(describe(lines), (QStringList{"2 甲客户138 13811112222", "2 甲客户138 13833334444",
                                            "2 乙客户138 13855556666"})); // no colleague has this text
    lines = search(colleagues, &two, QStringLiteral("138"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(describe(lines.mid(8)), (QStringList{"2 甲客户138 13811112222", "2 甲客户138 13833334444"}));
}

TEST(QuickSearch, CustomerRulesAndTypedWildcards)
{
    CustomerDb db({
        {"张经理", "13812345678", "12345678", "北方公司"}, // short phone: no line for it
        {"李总", "1234", "5678", "北方分公司"},            // unit matches, numbers too short
        {"王%折扣", "13900000001", "", "南方"},
        {"王五", "13900000002", "", "南方"},
        {"a_b", "13900000003", "", "x"},
        {"axb", "13900000004", "", "x"},
        {"[价]格", "13900000005", "", "y"},
        {"ABC", "13900000006", "", "z"},
    });
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"北方", {"2 张经理 13812345678"}},
        {"%", {"2 王%折扣 13900000001"}},
        {"王%", {"2 王%折扣 13900000001"}},
        {"_", {"2 a_b 13900000003"}},
        {"[价", {"2 [价]格 13900000005"}},
        {"abc", {}}, // exact case
        {"1390000000",
         {"2 王%折扣 13900000001", "2 王五 13900000002", "2 a_b 13900000003", "2 axb 13900000004",
          "2 [价]格 13900000005", "2 ABC 13900000006"}},
        {"' or 1=1 --", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(search({}, &db, QString::fromUtf8(c.text))), c.expected);
    }
    EXPECT_EQ(LikeLiteral(QStringLiteral("a\\%_[b")), QStringLiteral("a\\\\\\%\\_\\[b"));
}

TEST(QuickSearch, StoppedSearchReportsNothing)
{
    QList<TSearchColleague> colleagues{{1, QStringLiteral("甲"), QStringLiteral("13800000000"), {}, {}}};
    CustomerDb db({{"乙", "13800000001", "", ""}});
    std::atomic<bool> stop{true};
    QList<TSearchLine> lines;
    EXPECT_FALSE(MatchColleagues(colleagues, QStringLiteral("138"), lines, stop));
    TCustomerIndex customers;
    EXPECT_FALSE(MatchCustomers(customers, db.db, db.conn, QStringLiteral("138"), lines, stop));
    EXPECT_TRUE(lines.isEmpty());
}

// The customers are kept in memory between keystrokes: rows the same connection changed, rows
// another connection committed, and a file replaced under the search are all read again.
TEST(QuickSearch, ChangedOrReplacedCustomersAreReadAgain)
{
    CustomerDb db({{"甲客户", "13800000001", "", "某公司"}});
    TCustomerIndex customers;
    const auto find = [&](const char* text) {
        std::atomic<bool> stop{false};
        QList<TSearchLine> lines;
        EXPECT_TRUE(MatchCustomers(customers, db.db, db.conn, QString::fromUtf8(text), lines, stop));
        return describe(lines);
    };
    EXPECT_EQ(find("客户"), QStringList{"2 甲客户 13800000001"});
    db.add(QStringLiteral("乙客户"), QStringLiteral("13900000002"), {}, {});
    EXPECT_EQ(find("客户"), (QStringList{"2 甲客户 13800000001", "2 乙客户 13900000002"}));
    db.db.Exec(db.conn, QStringLiteral("update 用户表 set 姓名 = '丙客户' where 姓名 = '甲客户'"));
    EXPECT_EQ(find("客户"), (QStringList{"2 丙客户 13800000001", "2 乙客户 13900000002"}));

    // On the worker, as the box searches: the file replaced by another one, then a row added
    // by the main thread.
    CustomerDb first({{"甲客户", "13800000001", "", ""}});
    CustomerDb other({{"丁客户", "13700000004", "", ""}});
    TQuickSearch search;
    search.SetDatabase(&first.db, first.conn);
    QSignalSpy results(&search, &TQuickSearch::resultsReady);
    const auto found = [&](const char* text) {
        results.clear();
        search.Start(QString::fromUtf8(text));
        EXPECT_TRUE(WaitFor([&] { return !results.isEmpty(); }, 30000));
        return results.isEmpty() ? QStringList() : describe(results[0][0].value<QList<TSearchLine>>());
    };
    EXPECT_EQ(found("客户"), QStringList{"2 甲客户 13800000001"});
    TQvDatabase::CloseConnections(first.conn);
    ASSERT_TRUE(TQvDatabase::BackupDatabase(other.conn, first.path));
    EXPECT_EQ(found("客户"), QStringList{"2 丁客户 13700000004"});
    first.add(QStringLiteral("戊客户"), QStringLiteral("13600000005"), {}, {});
    EXPECT_EQ(found("客户"), (QStringList{"2 丁客户 13700000004", "2 戊客户 13600000005"}));
}

// Bytes that are no UTF-8 (written by another program) read as QString reads them, and a
// character split over two rows is found in neither.
TEST(QuickSearch, CustomersWithBrokenTextReadAsQStringReadsThem)
{
    CustomerDb db;
    for (const char* name : {"x'41e4b8'", "x'ad42'"}) // together they would be "A中B"
        ASSERT_TRUE(db.db
                        .Exec(db.conn, QStringLiteral("insert into 用户表 (姓名, 手机, 电话, 单位) values "
                                                      "(cast(%1 as text), '13800000001', '', '')")
                                           .arg(QLatin1String(name)))
                        .ok);
    const auto names = [](const QList<TSearchLine>& lines) {
        QStringList out;
        for (const TSearchLine& l : lines)
            out << l.Name;
        return out;
    };
    EXPECT_EQ(names(search({}, &db, QStringLiteral("1380"))),
              (QStringList{QString::fromUtf8("A\xe4\xb8"), QString::fromUtf8("\xad"
                                                                             "B")}));
    EXPECT_TRUE(search({}, &db, QStringLiteral("中")).isEmpty());
    EXPECT_EQ(search({}, &db, QString(QChar(0xFFFD))).size(), 2); // the replacement character
}

namespace {

// 10 000 colleagues and 50 000 customers.
class LargeDirectory : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        colleagues = testsupport::LargeColleagueList();
        db = std::make_unique<CustomerDb>();
        testsupport::AddManyCustomers(*db, 50000);
    }
    static void TearDownTestSuite() { db.reset(); }
    static inline TColleagueSnapshot colleagues;
    static inline std::unique_ptr<CustomerDb> db;
};

} // namespace

TEST_F(LargeDirectory, TypingShowsAtMostTenColouredLinesAndChoosingOpensTheContact)
{
    QWidget window;
    auto* edit = new QLineEdit(&window);
    auto* list = new QListWidget(&window);
    TQuickSearchBox box(edit, list);
    box.Search().SetColleagues(colleagues);
    box.Search().SetDatabase(&db->db, db->conn);
    window.show();
    QSignalSpy chosen(&box, &TQuickSearchBox::contactChosen);

    // The placeholder goes on the first click; one character searches nothing.
    EXPECT_EQ(edit->text(), QString::fromUtf8(TQuickSearchBox::Placeholder));
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_TRUE(edit->text().isEmpty());
    QTest::keyClicks(edit, QStringLiteral("1"));
    EXPECT_FALSE(box.Search().Running());
    QTest::keyClicks(edit, QStringLiteral("3"));
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }, 30000));
    ASSERT_GE(list->count(), 1);
    ASSERT_LE(list->count(), 10);
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->foreground().color(),
                  list->item(i)->text().startsWith(u"同事") ? QColor(Qt::red) : QColor(Qt::blue));

    // Down, Enter: the second line is chosen; its text fills the box without a new search.
    const QString second = list->item(1)->text();
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), second.startsWith(u"同事") ? 1 : 2);
    EXPECT_EQ(edit->text(), second);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(box.Search().Running());

    // A customer found by name: kind 2 with its record number.
    edit->clear();
    QInputMethodEvent typed; // Chinese text comes from the input method
    typed.setCommitString(QStringLiteral("客户4999"));
    QApplication::sendEvent(edit, &typed);
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }, 30000));
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 2);
    EXPECT_EQ(chosen[1][0].toInt(), 2);
    EXPECT_EQ(chosen[1][1].toString(), QStringLiteral("5000"));

    // Escape stops and hides; the box keeps its text.
    QTest::keyClicks(edit, QStringLiteral("9"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(box.Search().Running());
    EXPECT_FALSE(edit->text().isEmpty());
}

TEST_F(LargeDirectory, ANewKeystrokeReplacesTheRunningSearch)
{
    TQuickSearch search;
    search.SetColleagues(colleagues);
    search.SetDatabase(&db->db, db->conn);
    QSignalSpy results(&search, &TQuickSearch::resultsReady);
    for (const char* text : {"13", "客户1", "客户12", "客户123"})
        search.Start(QString::fromUtf8(text));
    ASSERT_TRUE(WaitFor([&] { return !search.Running(); }, 30000));
    clienttest::RunPostedEvents(); // a stopped search's report would be queued by now
    ASSERT_EQ(results.size(), 1);  // only the last search reports
    const auto lines = results[0][0].value<QList<TSearchLine>>();
    ASSERT_FALSE(lines.isEmpty());
    for (const TSearchLine& l : lines)
        EXPECT_TRUE(l.Name.contains(u"客户123")) << l.Name.toStdString();
}

// The box as the main window builds it: second in the top bar in its frame of pictures, its
// list over the window; the frame's right picture chooses a line; the search reads the
// colleague rows of the directory, other rows left out.
TEST(QuickSearchBox, BuiltIntoTheTopBarAndFedFromTheDirectory)
{
    QWidget window;
    auto* top = new QWidget(&window);
    auto* row = new QHBoxLayout(top);
    row->addWidget(new QLabel(QStringLiteral("名字"), top));
    row->addWidget(new QLabel(QStringLiteral("0"), top));
    const std::unique_ptr<TQuickSearchBox> box = TQuickSearchBox::Build(&window, top);
    ASSERT_EQ(row->itemAt(1)->widget(), box->Frame());
    EXPECT_EQ(box->Edit()->objectName(), QStringLiteral("Edit1"));
    auto* centre = window.findChild<QLabel*>(QStringLiteral("Image_FindCenter"));
    auto* right = window.findChild<QLabel*>(QStringLiteral("Image_FindRight"));
    ASSERT_TRUE(centre && right);
    EXPECT_EQ(box->Edit()->parentWidget(), centre);
    auto* list = window.findChild<QListWidget*>(QStringLiteral("FindResultList"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->parentWidget(), &window);

    // Pictures that are missing keep the frame as it is; those present size it: the box is
    // as wide as the centre picture at most.
    QTemporaryDir dir;
    const auto picture = [&](const char* name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString file = dir.filePath(QString::fromLatin1(name));
        image.save(file, "PNG");
        return file;
    };
    box->SetFramePictures(dir.filePath(QStringLiteral("none.png")), QString(), QStringLiteral("/"));
    EXPECT_TRUE(right->pixmap().isNull());
    box->SetFramePictures(picture("l.png", {6, 24}, Qt::white), picture("c.png", {120, 24}, Qt::gray),
                          picture("r.png", {24, 24}, Qt::blue));
    EXPECT_EQ(right->size(), QSize(24, 24));
    EXPECT_EQ(right->pixmap().toImage().pixel(3, 3), QColor(Qt::blue).rgb());
    window.resize(600, 60);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(centre->height(), 24);
    EXPECT_LE(centre->width(), 120);

    // The right picture is the search button: it chooses the selected line, else the first.
    QSignalSpy chosen(box.get(), &TQuickSearchBox::contactChosen);
    QSignalSpy framed(box.get(), &TQuickSearchBox::frameClicked);
    QTest::mouseClick(right, Qt::LeftButton); // nothing listed: nothing chosen
    EXPECT_TRUE(chosen.isEmpty());
    box->ShowFindResults(
        {TSearchLine{1, QStringLiteral("张三"), QStringLiteral("138"), {}, QStringLiteral("7")},
         TSearchLine{2, QStringLiteral("李四"), QStringLiteral("139"), {}, QStringLiteral("9")}});
    ASSERT_TRUE(list->isVisible());
    QTest::mouseClick(right, Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][1].toString(), QStringLiteral("7"));
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(framed.size(), 2);

    TUCGroupBar bar;
    TBarNode* group = bar.AddGroup(QStringLiteral("研发部"));
    TBarNode* colleague = bar.AddMember(group, QStringLiteral("张三"));
    bar.SetNodeID(colleague, QStringLiteral("10000001"));
    auto record = std::make_shared<TFriendUser>();
    record->ID = 10000001;
    record->Name = QStringLiteral("张三");
    record->Mobile = QStringLiteral("13800000000");
    record->GroupName = QStringLiteral("研发部");
    colleague->Data.ItemData = record;
    bar.SetNodeID(bar.AddMember(group, QStringLiteral("无资料")), QStringLiteral("10000002"));
    const QList<TSearchColleague> read = SearchColleagues(bar);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].Id, 10000001);
    EXPECT_EQ(read[0].Name, QStringLiteral("张三"));
    EXPECT_EQ(read[0].Mobile, QStringLiteral("13800000000"));
    EXPECT_EQ(read[0].Group, QStringLiteral("研发部"));
}
