// The contact editor "编辑号码": its entry checks, the duplicate mobile number, saving a new
// or edited customer through the address book, and "连续添加".
#include "core/QvDb.h"
#include "platform/MessageBox.h"
#include "services/addressbook/AddressBookService.h"
#include "services/addressbook/w_MobileEditor.h"
#include "tests/support/client/ClientTestUtil.h"
#include "tests/support/client/TestDatabase.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// CheckCustomerEntry returns the first field that fails, with its message. An empty field name
// means the entry is accepted.
TEST(CustomerEntry, ChecksInTheirOrder)
{
    struct Case {
        const char* mobile;
        const char* name;
        const char* fax;
        const char* email;
        const char* field; // "" = accepted
    };
    // Mobile is checked before the name, so an empty mobile wins over everything else. A name of
    // blanks fails. Eleven digits must start with "1", while twelve digits starting "0" then a
    // non-"0" pass. A fax must not start "01", and ten digits are too few while eleven pass. "a@b"
    // fails, but a full address inside other text passes, so the address is searched for within
    // the text.
    const Case cases[] = {
        {"", "甲", "", "", "Mobile"},
        {"13800000000", "  ", "", "", "ClientName"},
        {"1380000000", "甲", "", "", "Mobile"},           // 10 digits
        {"23800000000", "甲", "", "", "Mobile"},          // 11 digits not starting 1
        {"075512345678", "甲", "", "", ""},               // 12 digits, "0" then not "0"
        {"13800000000", "甲", "01012345678", "", "TFax"}, // starts "01"
        {"13800000000", "甲", "0755123456", "", "TFax"},  // 10 digits
        {"13800000000", "甲", "07551234567", "", ""},
        {"13800000000", "甲", "", "a@b", "Email"},
        {"13800000000", "甲", "", "mail: a.b@c.com please", ""},
    };
    for (const Case& c : cases) {
        TCustomerUser u;
        u.Mobile = QString::fromUtf8(c.mobile);
        u.Name = QString::fromUtf8(c.name);
        u.Fax = QString::fromUtf8(c.fax);
        u.Email = QString::fromUtf8(c.email);
        // The mobile, fax and email are printed so a failing row can be found in the table.
        EXPECT_EQ(CheckCustomerEntry(u).field, QString::fromUtf8(c.field))
            << c.mobile << " " << c.fax << " " << c.email;
    }
    TCustomerUser bad;
    bad.Mobile = QStringLiteral("1380000000");
    bad.Name = QStringLiteral("甲");
    // The message quotes the entered number in brackets and keeps its "\r\n" line break.
    EXPECT_EQ(CheckCustomerEntry(bad).message,
              QStringLiteral("您填写的[1380000000]不是有效的号码. "
                             "填写时请注意:手机号码前不用加\"0\",\r\n小灵通号码格式为:区号+号码."));
}

// Each test gets its own prepared account database with the user connection open and the address
// book loaded from it.
class MobileEditor : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("editor")));
        ASSERT_TRUE(db->OpenUser());
        book = std::make_unique<TAddressBook>(*db, db->UserConnection);
        ASSERT_TRUE(book->Load());
        // Every message text is recorded in shown and answered with OK, so no box waits for a
        // click during the test.
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            shown << text;
            return mrOk;
        });
        // The lunar text is "L" plus the day of the month, so 6 May 1990 gives "L6".
        hooks.LunarText = [](const QDate& d) { return QStringLiteral("L%1").arg(d.day()); };
    }
    // Removes the responder, because it captures this fixture and its shown list.
    void TearDown() override { TSkinMessage::SetResponder(nullptr); }
    // Record number 0 opens the editor for adding, as the first test shows. Any other number opens
    // that row for editing.
    TForm_MobileEditor* open(int group, int recordNo)
    {
        return static_cast<TForm_MobileEditor*>(OpenMobileEditor(nullptr, *book, group, recordNo, hooks));
    }
    std::unique_ptr<TAddressBook> book;
    TMobileEditorHooks hooks;
    QStringList shown;
};

TEST_F(MobileEditor, AddingRefusesADuplicateAndKeepsEntriesForTheNext)
{
    // A QPointer lets the test tell whether the editor deleted itself after Save.
    QPointer<TForm_MobileEditor> editor = open(1, 0);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GroupName->text(), QStringLiteral("我的客户"));
    editor->spSkinCheckRadioBox2->setChecked(true); // 连续添加
    editor->Mobile->setText(QStringLiteral("13800000001"));
    editor->ClientName->setText(QStringLiteral("甲"));
    editor->ctRtSex1->setChecked(true);
    editor->Birthday->setDate(QDate(1990, 5, 6));
    EXPECT_EQ(editor->Edit1->text(), QStringLiteral("L6")); // through the lunar calendar
    editor->spSkinCheckRadioBox1->setChecked(true);         // an expiry a year from now
    const QDateTime expiry = editor->LimitTime1->dateTime();
    // The comparison allows for a margin instead of an exact value, because the current time moves
    // on between the two reads.
    EXPECT_GT(expiry, QDateTime::currentDateTime().addDays(360));
    ASSERT_TRUE(editor->Save());
    ASSERT_TRUE(editor); // stays open, emptied for the next customer
    // With 连续添加 checked, the mobile number and name are cleared. Sex, birthday and expiry are kept
    // for the next entry.
    EXPECT_TRUE(editor->Mobile->text().isEmpty());
    EXPECT_TRUE(editor->ClientName->text().isEmpty());
    EXPECT_TRUE(editor->ctRtSex1->isChecked());
    EXPECT_EQ(editor->Birthday->date(), QDate(1990, 5, 6));
    EXPECT_EQ(editor->LimitTime1->dateTime(), expiry);
    ASSERT_EQ(book->CustomersOf(1).size(), 1);
    const auto saved = book->Customer(book->CustomersOf(1).front());
    EXPECT_EQ(saved->Remark, QStringLiteral(" ")); // a blank note is one blank
    EXPECT_EQ(saved->Sex, 1);
    EXPECT_EQ(saved->LunarBirthday, QStringLiteral("L6"));

    // The same mobile number again is refused and nothing is written.
    editor->Mobile->setText(QStringLiteral("13800000001"));
    editor->ClientName->setText(QStringLiteral("乙"));
    // Saving the same mobile number again fails, the message names the number, and the count stays
    // at one.
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(shown.last(), QStringLiteral("失败: 已经存在号码[13800000001]"));
    EXPECT_EQ(book->CustomerCount(), 1);
    // The editor stayed open, so the test frees it itself.
    delete editor.data();
}

TEST_F(MobileEditor, EditingWritesTheRowItWasOpenedOn)
{
    TCustomerUser a;
    a.GroupNo = 1;
    a.Name = QStringLiteral("甲");
    a.Mobile = QStringLiteral("13800000001");
    const int first = book->AddCustomer(a).id;
    a.Name = QStringLiteral("乙");
    a.Mobile = QStringLiteral("13800000002");
    const int second = book->AddCustomer(a).id;

    QPointer<TForm_MobileEditor> editor = open(1, second);
    ASSERT_TRUE(editor);
    // The 连续添加 box is hidden when a row is edited.
    EXPECT_FALSE(editor->spSkinCheckRadioBox2->isVisibleTo(editor));
    EXPECT_EQ(editor->ClientName->text(), QStringLiteral("乙"));
    // An unchanged mobile number is no duplicate of itself.
    editor->ClientNick->setText(QStringLiteral("经理"));
    ASSERT_TRUE(editor->Save());
    // The test waits, because the editor is not yet freed when Save returns.
    EXPECT_TRUE(clienttest::WaitFor([&] { return editor.isNull(); })); // closed and freed
    EXPECT_EQ(book->Customer(second)->Title, QStringLiteral("经理"));
    // Only the row the editor was opened on changed; the first customer's title is still empty.
    EXPECT_EQ(book->Customer(first)->Title, QString());

    // Another customer's number is refused; a row deleted meanwhile is said so.
    editor = open(1, second);
    editor->Mobile->setText(QStringLiteral("13800000001"));
    EXPECT_FALSE(editor->Save());
    editor->Mobile->setText(QStringLiteral("13800000003"));
    // The edited row is deleted behind the editor's back. Save then fails, the editor stays open,
    // and only the first customer is left, so the deleted row is not written back.
    db->Exec(db->UserConnection, QStringLiteral("delete from 用户表 where 记录编号=?"), {second});
    EXPECT_FALSE(editor->Save());
    EXPECT_TRUE(editor);
    EXPECT_EQ(
        db->LookupValue(db->UserConnection, QStringLiteral("用户表"), -1, {}, QStringLiteral("count(*)")), 1);
    delete editor.data();
}

} // namespace
