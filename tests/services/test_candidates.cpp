// The workbench's candidate panel and its rules on the fake clock: the reminder kinds (solar
// and lunar birthdays across the year's end, a leap month, expiry) as a table, the carrier
// modes, and the panel over a real address book and a fake colleague directory: ticking with
// Shift, adding by carrier, adding a group with its subgroups, the group menu and dropped files.
#include "core/PhoneNumber.h"
#include "core/QvDb.h"
#include "mainwindow/DateCn.h"
#include "platform/Clock.h"
#include "services/addressbook/AddressBookService.h"
#include "services/sms/w_CandidatePanel.h"
#include "tests/support/client/FakeColleagueDirectory.h"
#include "tests/support/client/MessageRecorder.h"
#include "tests/support/client/StuckFifo.h"
#include "tests/support/client/TestDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

namespace {

using namespace candidates;

// Walks each day of year until LunarDateText gives text; if no day matches, returns an invalid
// date.
QDate FindLunar(int year, const QString& text)
{
    for (QDate d(year, 1, 1); d.year() == year; d = d.addDays(1))
        if (LunarDateText(d) == text)
            return d;
    return {};
}

TEST(CandidateRules, RemindersByKind)
{
    // Adapts LunarDateText to the TLunarText function that Due takes.
    const TLunarText lunar = [](const QDate& d) { return LunarDateText(d); };
    const QDate newYear = FindLunar(2027, QStringLiteral("正月初一"));
    ASSERT_TRUE(newYear.isValid());
    QDate leap; // a day of the leap second month of 2023
    // The loop stops at the first day of 2023 whose lunar text is 闰二初五.
    for (QDate d(2023, 1, 1); d.year() == 2023 && !leap.isValid(); d = d.addDays(1))
        if (LunarDateText(d) == u"闰二初五")
            leap = d;
    ASSERT_TRUE(leap.isValid());

    struct Case {
        const char* what;
        TReminderKind kind;
        QDate today;
        int lead;
        QDate birthday;
        QString lunarBirthday;
        bool due;
    };
    // 2026 is a common year, so the 29 February birthday row checks a day that 2026 does not have.
    const QDate feb28(2026, 2, 28), dec30(2026, 12, 30);
    // The lead counts days ahead of today and wraps past 31 December. Two days before the lunar
    // new year, a lead of 2 reaches it and a lead of 1 does not. A negative lead gives false even
    // on the day itself. Yesterday's birthday is not due.
    const Case cases[] = {
        {"today only", TReminderKind::Birthday, QDate(2026, 5, 1), 0, QDate(1980, 5, 1), {}, true},
        {"tomorrow, no lead", TReminderKind::Birthday, QDate(2026, 5, 1), 0, QDate(1980, 5, 2), {}, false},
        {"29 February in a common year", TReminderKind::Birthday, feb28, 3, QDate(1984, 2, 29), {}, true},
        {"2 March within three days", TReminderKind::Birthday, feb28, 3, QDate(1980, 3, 2), {}, true},
        {"3 March beyond", TReminderKind::Birthday, feb28, 3, QDate(1980, 3, 3), {}, false},
        {"past the year's end", TReminderKind::Birthday, dec30, 5, QDate(1990, 1, 4), {}, true},
        {"beyond the year's end", TReminderKind::Birthday, dec30, 5, QDate(1990, 1, 5), {}, false},
        {"yesterday's birthday", TReminderKind::Birthday, dec30, 5, QDate(1990, 12, 29), {}, false},
        {"lunar new year ahead",
         TReminderKind::LunarBirthday,
         newYear.addDays(-2),
         2,
         {},
         QStringLiteral("正月初一"),
         true},
        {"lunar new year too far",
         TReminderKind::LunarBirthday,
         newYear.addDays(-2),
         1,
         {},
         QStringLiteral("正月初一"),
         false},
        {"lunar across 1 January",
         TReminderKind::LunarBirthday,
         dec30,
         2,
         {},
         LunarDateText(QDate(2027, 1, 1)),
         true},
        {"lunar, negative lead", TReminderKind::LunarBirthday, dec30, -1, {}, LunarDateText(dec30), false},
        {"leap month is not the month",
         TReminderKind::LunarBirthday,
         leap,
         0,
         {},
         QStringLiteral("二月初五"),
         false},
        {"leap month by its own text",
         TReminderKind::LunarBirthday,
         leap,
         0,
         {},
         QStringLiteral("闰二初五"),
         true},
        {"no lunar birthday", TReminderKind::LunarBirthday, leap, 30, {}, QString(), false},
    };
    // Rows with no solar birthday build an invalid QDateTime; the streamed c.what names the
    // failing row.
    for (const Case& c : cases) {
        TCustomerUser u;
        u.Birthday = QDateTime(c.birthday, QTime(0, 0));
        u.LunarBirthday = c.lunarBirthday;
        EXPECT_EQ(Due(c.kind, u, QDateTime(c.today, QTime(9, 0)), c.lead, lunar), c.due) << c.what;
    }

    TCustomerUser u;
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 0));
    // Expiry is due from the expiry moment on: one second ahead is not yet due, and no expiry time
    // is never due.
    u.ExpireTime = now.addDays(-1);
    EXPECT_TRUE(Due(TReminderKind::Expiry, u, now, 0, lunar));
    u.ExpireTime = now;
    EXPECT_TRUE(Due(TReminderKind::Expiry, u, now, 0, lunar));
    u.ExpireTime = now.addSecs(1);
    EXPECT_FALSE(Due(TReminderKind::Expiry, u, now, 0, lunar));
    u.ExpireTime = {};
    EXPECT_FALSE(Due(TReminderKind::Expiry, u, now, 0, lunar));
}

TEST(CandidateRules, CarrierModes)
{
    // Clears the global prefix lists so that lists set elsewhere do not change these cases.
    SetCarrierPrefixLists({}, {}, {});
    const QDate today(2026, 5, 1);
    TCustomerUser expired, valid;
    // One customer expires in yesterday's last minute, the other at today's midnight: the second
    // is still taken on today, the first is not.
    expired.ExpireTime = QDateTime(today.addDays(-1), QTime(23, 59));
    valid.ExpireTime = QDateTime(today, QTime(0, 0));
    struct Case {
        TCarrierMode mode;
        const char* number;
        const TCustomerUser* customer;
        bool taken;
    };
    const Case cases[] = {
        {TCarrierMode::All, "13812345678", nullptr, true},
        {TCarrierMode::Mobile, "13812345678", &valid, true},
        {TCarrierMode::Unicom, "13812345678", nullptr, false},
        {TCarrierMode::Unicom, "13012345678", nullptr, true},
        {TCarrierMode::Unicom, "18912345678", nullptr, true},
        {TCarrierMode::Phs, "01012345678", nullptr, true},
        {TCarrierMode::Mobile, "01012345678", nullptr, false},
        {TCarrierMode::All, "13812345678", &expired, false},
        {TCarrierMode::All, "12345", nullptr, false},
        {TCarrierMode::All, " 13812345678", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Takes(c.mode, QString::fromLatin1(c.number), c.customer, today), c.taken)
            << c.number << " mode " << int(c.mode);
}

// Fixture: a book with group 门店 and its subgroup 分店 holding six customers, a fake colleague
// directory with one department, and a TCandidatePanel whose added batches are flattened into
// added by record.
class CandidatePanel : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        SetCarrierPrefixLists({}, {}, {});
        // Expiry times and reminder dates follow this manual clock, which TearDown unsets.
        SetAppClock(&clock);
        ASSERT_TRUE(Prepare(QStringLiteral("cand")));
        ASSERT_TRUE(db->OpenUser());
        book = std::make_unique<TAddressBook>(*db, db->UserConnection);
        ASSERT_TRUE(book->Load());
        shop = book->AddGroup(0, QStringLiteral("门店")).id;
        sub = book->AddGroup(shop, QStringLiteral("分店")).id;
        // 张三's birthday is the clock's day, 过期 expired yesterday, 12345 is no mobile, and 重复 in
        // the subgroup repeats 张三's number.
        customer(shop, QStringLiteral("张三"), QStringLiteral("13812345678"), 30, QDate(1980, 5, 1));
        customer(shop, QStringLiteral("过期"), QStringLiteral("13912345678"), -1, QDate(1980, 5, 2));
        customer(shop, QStringLiteral("联通"), QStringLiteral("13012345678"), 30, {});
        customer(shop, QStringLiteral("坏号"), QStringLiteral("12345"), 30, {});
        customer(sub, QStringLiteral("分店甲"), QStringLiteral("15912345678"), 30, {});
        customer(sub, QStringLiteral("重复"), QStringLiteral("13812345678"), 30, {});
        // The top level is one group, g1, whose only member is 李四 with a mobile; every other group
        // is empty.
        colleagues.Level = [](const QString& group) {
            QList<TDirectoryEntry> level;
            if (group.isEmpty()) {
                level << TDirectoryEntry{
                    TDirectoryEntry::Group, QStringLiteral("研发部"), QStringLiteral("g1"), {}};
            } else if (group == u"g1") {
                auto li = std::make_shared<TFriendUser>();
                li->Name = QStringLiteral("李四");
                li->Mobile = QStringLiteral("13600000002");
                level << TDirectoryEntry{TDirectoryEntry::Member, li->Name, QStringLiteral("10000002"), li};
            }
            return level;
        };
        TCandidateSources sources;
        sources.Book = book.get();
        sources.Colleagues = ColleagueDirectory();
        sources.LunarText = [](const QDate& d) { return LunarDateText(d); };
        // Read on each call, so a test can change lead and reload the reminders.
        sources.BirthdayLeadDays = [this] { return lead; };
        panel = std::make_unique<TCandidatePanel>(
            nullptr, sources, [this](const candidates::TCandidateBatch& b) { record(b, {}); });
        // Every text prompt returns answer, so a test sets answer before RenameGroup.
        panel->AskText = [this](const QString&, const QString&, const QString&) { return answer; };
    }
    void TearDown() override
    {
        // The panel goes first, while the book and clock it was given still exist.
        panel.reset();
        SetAppClock(nullptr);
    }
    void customer(int group, const QString& name, const QString& mobile, int expiresInDays,
                  const QDate& birthday)
    {
        TCustomerUser u;
        u.GroupNo = group;
        u.Name = name;
        u.Mobile = mobile;
        u.ExpireTime = clock.now().addDays(expiresInDays);
        u.Birthday = QDateTime(birthday, QTime(0, 0));
        ASSERT_GT(book->AddCustomer(u).id, 0);
    }
    // A batch as "caption:numbers" ("caption(n):" for a list's), each subgroup after it under
    // its path ("门店/分店:...").
    void record(const candidates::TCandidateBatch& b, const QString& path)
    {
        const QString caption = path + b.Caption;
        added << caption + (b.Counted ? QStringLiteral("(n)") : QString()) + u':' + b.Numbers.join(u',');
        // Subgroups recurse with the caption so far plus a slash, so deeper levels carry the full
        // path.
        for (const auto& below : b.Subgroups)
            record(below, caption + u'/');
    }
    // A drag out of one of the panel's trees: the data the tree makes of its selected rows.
    std::unique_ptr<QMimeData> drag(QTreeWidget* tree)
    {
        // The caller owns the data that mimeData returns, hence the unique_ptr.
        return std::unique_ptr<QMimeData>(tree->model()->mimeData(tree->selectionModel()->selectedIndexes()));
    }
    void select(int group)
    {
        // Group items keep their id under Qt::UserRole + 1; the matching item becomes current, and
        // the panel then fills GroupUsers from that group.
        for (QTreeWidgetItemIterator it(panel->GroupTree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toInt() == group)
                panel->GroupTree->setCurrentItem(*it);
    }
    QStringList ticked(QTreeWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
                out << list->topLevelItem(i)->text(0);
        return out;
    }

    TManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 0))};
    clienttest::TFakeColleagueDirectory colleagues;
    clienttest::TMessageRecorder boxes;
    std::unique_ptr<TAddressBook> book;
    std::unique_ptr<TCandidatePanel> panel;
    int shop = 0, sub = 0, lead = 0;
    QString answer;
    QStringList added;
};

TEST_F(CandidatePanel, TickingWithShiftAndAddingByCarrier)
{
    select(shop);
    QTreeWidget* list = panel->GroupUsers;
    // Only 门店's own four customers are listed, not those of the subgroup.
    ASSERT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(panel->GroupTree->currentItem()->text(0), QStringLiteral("门店(4)"));
    panel->TickRow(1, false);
    // Row 1 ticked alone, then a Shift-tick on row 3 ticks rows 1 to 3.
    panel->TickRow(3, true);
    EXPECT_EQ(ticked(list), (QStringList{"13912345678", "13012345678", "12345"}));
    panel->TickRow(0, true); // from row 3 back to row 0: all take row 0's new state
    EXPECT_EQ(ticked(list).size(), 4);

    // Four calls give three lines: PHS finds no ticked number and adds no batch at all.
    panel->AddCheckedCandidates(TCarrierMode::Mobile);
    panel->AddCheckedCandidates(TCarrierMode::Unicom);
    panel->AddCheckedCandidates(TCarrierMode::Phs);
    panel->AddCheckedCandidates(TCarrierMode::All);
    // The expired customer and the bad number never; PHS finds nothing. Each is a batch of the
    // group's name.
    EXPECT_EQ(added,
              (QStringList{"门店(n):13812345678", "门店(n):13012345678", "门店(n):13812345678,13012345678"}));

    // Colleagues: rows without record, added whenever the number fits.
    added.clear();
    panel->PageControl1->setCurrentIndex(1);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(panel->TreeView1->currentItem()->text(0), QStringLiteral("研发部(1)"));
    // After this click the department's one row is added by the Mobile button below.
    panel->CheckBox9->click();
    panel->AddCheckedCandidates(TCarrierMode::Mobile);
    EXPECT_EQ(added, QStringList{"研发部(n):13600000002"});
}

// The server's prefix lists come with blanks after the commas: the carrier buttons class the
// numbers as the send does.
TEST_F(CandidatePanel, CarrierButtonsClassAsTheSend)
{
    // Blanks sit around the commas of every list; the check below holds only if the buttons and
    // GetCarrierType read the lists alike.
    SetCarrierPrefixLists(QStringLiteral("134, 135"), QStringLiteral("130 , 131"), QStringLiteral(" 133"));
    const int group = book->AddGroup(0, QStringLiteral("号段")).id;
    for (const char* mobile : {"13412345678", "13512345678", "13112345678", "13312345678"})
        customer(group, QStringLiteral("客户"), QString::fromLatin1(mobile), 30, {});
    QCoreApplication::processEvents(); // the trees follow the book
    select(group);
    ASSERT_EQ(panel->GroupUsers->topLevelItemCount(), 4);
    panel->CheckBox9->click();
    // Each button's single batch must hold exactly the numbers that GetCarrierType puts under that
    // carrier: two each here.
    const std::pair<const char*, int> buttons[] = {{"添加移动号码到接收", CarrierMobile},
                                                   {"添加联通号码到接收", CarrierUnicom}};
    for (const auto& [caption, carrier] : buttons) {
        added.clear();
        for (QAction* a : panel->PMAddToRecv->actions())
            if (a->text() == QString::fromUtf8(caption))
                a->trigger();
        QStringList sent;
        for (int i = 0; i < panel->GroupUsers->topLevelItemCount(); ++i)
            if (GetCarrierType(panel->GroupUsers->topLevelItem(i)->text(0)) == carrier)
                sent << panel->GroupUsers->topLevelItem(i)->text(0);
        ASSERT_EQ(added.size(), 1) << caption;
        // The numbers follow the batch's last colon.
        EXPECT_EQ(added[0].section(u':', -1), sent.join(u',')) << caption;
        EXPECT_EQ(sent.size(), 2) << caption;
    }
}

TEST_F(CandidatePanel, GroupWithSubgroupsAndReminderLists)
{
    select(shop);
    // One batch per group level. The expired customer, the bad number and 重复's repeat of
    // 13812345678 are left out, and these batches are not counted.
    panel->AddGroupToReceivers();
    EXPECT_EQ(added, (QStringList{"门店:13812345678,13012345678", "门店/分店:15912345678"}));

    added.clear();
    panel->PageControl1->setCurrentIndex(2);
    // With lead 0, only 张三, whose birthday is the clock's day, is due.
    EXPECT_EQ(panel->AlertTree->currentItem()->text(0), QStringLiteral("生日提醒(1)"));
    EXPECT_EQ(panel->GroupUserType->topLevelItem(0)->text(2), QStringLiteral("张三"));
    lead = 1;
    // With lead 1, 过期's 2 May birthday is due as well.
    panel->LoadReminders();
    EXPECT_EQ(panel->GroupUserType->topLevelItemCount(), 2);
    panel->AlertTree->setCurrentItem(panel->AlertTree->topLevelItem(1));
    ASSERT_EQ(panel->GroupUserType->topLevelItemCount(), 1);
    // Column 1 of a reminder row holds the customer's group.
    EXPECT_EQ(panel->GroupUserType->topLevelItem(0)->text(1), QStringLiteral("门店"));
    EXPECT_EQ(panel->AlertTree->topLevelItem(1)->text(0), QStringLiteral("到期提醒(1)"));
    panel->CheckBox3->click();
    panel->BTADD_Group_ViewBirthday->click();
    EXPECT_EQ(added, QStringList{"到期提醒(n):13912345678"}); // reminder rows skip the expiry test

    // Dragged onto the receivers: the reminder tree takes its rows ticked or not, a group tree
    // its selected group; a drag from anywhere else is not the panel's.
    added.clear();
    panel->CheckBox3->click(); // untick
    // Unticked, the reminder rows are still taken when dragged.
    EXPECT_TRUE(panel->DropOnReceivers(drag(panel->AlertTree).get()));
    EXPECT_EQ(added, QStringList{"到期提醒(n):13912345678"});
    added.clear();
    panel->PageControl1->setCurrentIndex(0);
    select(shop);
    EXPECT_TRUE(panel->DropOnReceivers(drag(panel->GroupTree).get()));
    EXPECT_EQ(added, (QStringList{"门店:13812345678,13012345678", "门店/分店:15912345678"}));
    added.clear();
    QTreeWidget elsewhere;
    new QTreeWidgetItem(&elsewhere, {QStringLiteral("x")});
    elsewhere.setCurrentItem(elsewhere.topLevelItem(0));
    // The drag from an unrelated tree is refused and adds nothing.
    EXPECT_FALSE(panel->DropOnReceivers(drag(&elsewhere).get()));
    EXPECT_TRUE(added.isEmpty());
}

TEST_F(CandidatePanel, GroupMenuRenamesImportsAndClears)
{
    select(sub);
    int renames = 0;
    QObject::connect(book.get(), &TAddressBook::groupRenamed, [&] { ++renames; });
    answer = QStringLiteral("分店");
    panel->RenameGroup(); // its own caption: nothing runs
    EXPECT_EQ(renames, 0);
    answer = QStringLiteral("O'Neil\"; drop table 目录表;--");
    panel->RenameGroup();
    EXPECT_EQ(renames, 1);
    // The name with quotes and SQL words is stored as given.
    EXPECT_EQ(book->Group(sub)->Name, answer);
    answer = QStringLiteral("门店");
    select(sub);
    panel->RenameGroup(); // a sibling's name is fine; the parent's own name is not a sibling
    EXPECT_EQ(renames, 2);

    // Dropped files: the text file is imported into a group named after it; the unknown
    // kind ends the drop; a spreadsheet asks first.
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Two numbers and a line that is no number; the new group gets the two.
    const QString first = write(QStringLiteral("名单.txt"), "13811112222\nbad line\n13811113333\n");
    const QString doc = write(QStringLiteral("说明.doc"), "13899990000");
    const QString after = write(QStringLiteral("之后.txt"), "13899990001");
    const int groups = book->GroupCount();
    // The .doc ends the drop, so 之后.txt is never read: one new group, named 名单.
    panel->DropFiles({first, doc, after});
    EXPECT_EQ(book->GroupCount(), groups + 1);
    int imported = 0;
    for (int id : book->Subgroups(0))
        if (book->Group(id)->Name == u"名单")
            imported = id;
    ASSERT_GT(imported, 0);
    EXPECT_EQ(book->CustomersOf(imported).size(), 2);
    panel->DropFiles({write(QStringLiteral("客户.xlsx"), "x"), after});
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("您要导入用户资料文件(") +
                                      dir.filePath(QStringLiteral("客户.xlsx")) + QStringLiteral(")吗?"));
    // The spreadsheet drop only asks; no group is added by it or by the file after it.
    EXPECT_EQ(book->GroupCount(), groups + 1);

    // Clearing asks; No keeps everything.
    panel->ClearAll();
    EXPECT_EQ(boxes.texts.last(), QStringLiteral("即将清空您的所有联系资料, 是否继续?"));
    EXPECT_GT(book->GroupCount(), 0);
}

// The group menu's 导入手机号码文件 given a FIFO (or a device, or anything but a file): refused with a
// word before it is opened, so the window never waits on it.
TEST_F(CandidatePanel, ImportingANumbersFileRefusesWhatIsNotAFile)
{
    QTemporaryDir dir;
    clienttest::TStuckFifo fifo(dir.filePath(QStringLiteral("名单.txt")));
    ASSERT_TRUE(fifo.Made());
    // The open-files prompt returns a FIFO and a device instead of a file.
    panel->AskOpenFiles = [&] { return QStringList{fifo.Path(), QStringLiteral("/dev/zero")}; };
    const int groups = book->GroupCount();
    QAction* entry = panel->spSkinPopupMenu1->findChild<QAction*>(QStringLiteral("N_ImportFiles"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // The FIFO was never released, and each path got its own message naming only the file.
    EXPECT_FALSE(fifo.Released());
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[0], QStringLiteral("名单.txt 不是普通文件, 不能读取"));
    EXPECT_EQ(boxes.texts[1], QStringLiteral("zero 不是普通文件, 不能读取"));
    EXPECT_EQ(book->GroupCount(), groups);
}

// The group menu's 导入向导 opens the customer import over the panel's address book.
TEST_F(CandidatePanel, ImportWizardOpensTheCustomerImport)
{
    panel->OpenImportWizard();
    QWidget* import = nullptr;
    // The wizard shows as a visible top-level window with this title; it is found and closed
    // before the test ends.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("客户资料导入"))
            import = w;
    ASSERT_NE(import, nullptr);
    import->close();
}

} // namespace
