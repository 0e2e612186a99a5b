// An MMS from the running main window to the test server: composed in the editor from the
// colleague menu's "发送彩信", and a crafted MMS file from the "企业彩信" command that names
// files outside the resource folder, whose upload carries none of them. The address book's and
// a meeting's "发送彩信" open the window for their people.
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "mainwindow/uUCGroupBar.h"
#include "mainwindow/w_main.h"
#include "services/addressbook/w_MobileEditor.h"
#include "services/mms/SoundPlayer.h"
#include "services/mms/w_maineditmms.h"
#include "services/mms/w_sendmobilemms.h"
#include "services/sms/w_TaskViewe.h"
#include "services/sms/w_formselectcustomer.h"
#include "services/sms/w_sendmobilesms.h"
#include "tests/support/client/DemoSignIn.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace testserver;

namespace {

using clienttest::OpenWindow;

// Stands in for the real player so nothing is played: Play and Stop do nothing, and every sound
// reports a duration of 0.
struct TSilentPlayer final : mms::ISoundPlayer {
    void Play(const QString&) override {}
    void Stop() override {}
    qint64 Duration() const override { return 0; }
};

// The dialogs answered by the test; sounds silent.
struct MmsEndToEnd : ::testing::Test {
    // The path handed back to any file dialog the code under test opens, such as the MMS file that
    // the load button asks for.
    QString openAnswer;
    // Answers another dialog (the editor): its result.
    std::function<int(QDialog&)> run;
    // Keeps the factory that was installed at construction, so TearDown can put it back for later
    // tests after SetUp has replaced it.
    const decltype(mms::MakeSoundPlayer) player = mms::MakeSoundPlayer;
    // Called for each window the code opens modally: file dialogs get openAnswer, and any other
    // dialog goes to run when run is set. With run unset, that dialog is left to the helper.
    clienttest::TModalAnswers answers{[this](QWidget* window) {
        if (auto* files = qobject_cast<QFileDialog*>(window))
            clienttest::AnswerFileDialog(files, {openAnswer});
        else if (auto* dialog = qobject_cast<QDialog*>(window); dialog && run) {
            const int result = run(*dialog);
            // run may already have closed the dialog through one of its own buttons; done is
            // called only when it has not, so the dialog is never finished twice.
            if (dialog->isVisible())
                dialog->done(result);
        }
    }};

    void SetUp() override
    {
        // Each sound player created during the test is silent.
        mms::MakeSoundPlayer = [] {
            return std::unique_ptr<mms::ISoundPlayer>(std::make_unique<TSilentPlayer>());
        };
    }
    void TearDown() override { mms::MakeSoundPlayer = player; }
};

// Creates the parent folders first, so nested paths such as the resource folder exist before the
// file is written.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(MmsEndToEnd, ComposedInTheEditorFromTheColleagueMenu)
{
    clienttest::TDemoSignIn demo;
    ASSERT_TRUE(demo.SignIn());

    // The selection is cleared before one member is chosen, so only member 10000003's number
    // reaches the window.
    TUCGroupBar* bar = demo.session.form->Bars.ColleagueBar;
    bar->ClearSelection();
    bar->SelectNode(bar->FindMemberNode(QStringLiteral("10000003")));
    auto* menu = demo.session.form->findChild<QMenu*>(QStringLiteral("PopupMenu5"));
    ASSERT_NE(menu, nullptr);
    QAction* entry = menu->findChild<QAction*>(QStringLiteral("N26"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("发送彩信"));
    entry->trigger();
    TForm_sendmobilemms* window = OpenWindow<TForm_sendmobilemms>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("企业彩信"));
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("13810000003"));
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();

    // The editor: one picture frame with a text, closed with "确定".
    run = [](QDialog& dialog) {
        // The editor is the only dialog expected here; any other dialog is rejected after the
        // failed check.
        auto* editor = qobject_cast<TForm_maineditmms*>(&dialog);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        EXPECT_EQ(editor->Label_limit->text(), QStringLiteral("51200"));
        EXPECT_EQ(editor->FilePrefix, QvClient->UserId);
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::yellow);
        // The picture and text go straight into the composer's frame 1, without the crop dialog.
        editor->Composer.SetPicture(1, picture);
        editor->Composer.Frame(1).Text = QStringLiteral("周末\r\n聚餐");
        editor->Composer.Frame(1).Seconds = 5;
        // "确定" closes the editor itself; its result is returned so the answer callback finishes it
        // the same way if it is still open.
        editor->Button8->click();
        return dialog.result();
    };
    // Opens the editor modally, and the run set above drives it.
    window->spSkinSpeedButton1->click();
    EXPECT_EQ(window->Label18->text(), QStringLiteral("帧数：1帧"));
    // Entry 1 holds the picture's path and the last entry the saved MMS file; the file name is
    // checked as a temporary one.
    ASSERT_EQ(window->Parts.size(), 5);
    const QString mmsFile = window->Parts.back().Value;
    EXPECT_TRUE(QFileInfo(mmsFile).fileName().startsWith(QStringLiteral("临时")));
    // The memo shows the frame text with the CRLF turned into a plain line break.
    EXPECT_EQ(window->memo1->toPlainText(), QStringLiteral("周末\n聚餐"));

    const QString pictureName = QFileInfo(window->Parts[1].Value).fileName();
    // The window's preview shows the picture in its colour (yellow), not greyed.
    const QColor shown = window->PreviewView->grab().toImage().pixelColor(window->PreviewView->width() / 2,
                                                                          window->PreviewView->height() / 2);
    // Yellow means high red and green with low blue; the thresholds leave room for scaling of the
    // 64 x 48 picture.
    EXPECT_TRUE(shown.red() > 200 && shown.green() > 200 && shown.blue() < 80) << shown.name().toStdString();
    window->spSkinEdit1->setText(QStringLiteral("周末活动"));
    window->OkBtn->click(); // the window closes and goes
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
    // Waits up to 10000 ms for the server to record a mass send, and prints the server's state on
    // failure.
    ASSERT_TRUE(clienttest::WaitFor([&] { return !demo.server.massSends().isEmpty(); }, 10000))
        << demo.server.dump().toStdString();

    const MassSend send = demo.server.massSends().front();
    EXPECT_EQ(send.kind, 75);
    ASSERT_EQ(send.items.size(), 1);
    EXPECT_EQ(send.items[0].numbers, QStringList{QStringLiteral("13810000003")});
    // The MMS file is uploaded under the user's id followed by its file name, and the item's
    // content begins with that name.
    const QString uploadedName = QvClient->UserId + QFileInfo(mmsFile).fileName();
    EXPECT_EQ(send.items[0].content, uploadedName + QStringLiteral("彩信：周末活动"));
    QStringList expected{pictureName, uploadedName};
    // Sorted so the comparison with the keys does not depend on which file was added first.
    expected.sort();
    EXPECT_EQ(send.files.keys(), expected);
    EXPECT_EQ(send.mms.file, uploadedName);
    ASSERT_EQ(send.mms.frames.size(), 1);
    EXPECT_EQ(send.mms.frames[0].picture, pictureName);
    EXPECT_EQ(send.mms.frames[0].text, QStringLiteral("周末\r\n聚餐"));
    EXPECT_EQ(send.mms.frames[0].seconds, 5);
    EXPECT_TRUE(send.mms.sound.isEmpty());
    EXPECT_TRUE(send.mms.unresolved.isEmpty()) << send.mms.unresolved.join(u' ').toStdString();
    // The uploaded picture bytes decode to the composed 64 x 48 size.
    EXPECT_TRUE(QImage::fromData(send.files.value(pictureName)).size() == QSize(64, 48));

    // The upload copy goes when the job has its answer; the user's own file stays.
    const QString copy = QFileInfo(mmsFile).dir().filePath(uploadedName);
    EXPECT_TRUE(clienttest::WaitFor([&] { return !QFileInfo::exists(copy); }, 10000));
    EXPECT_TRUE(QFileInfo::exists(mmsFile));

    // The send result names the MMS by its title.
    TForm_TaskViewe* result = nullptr;
    // The send result window appears only once the job has its answer, so it is polled rather than
    // looked up once.
    ASSERT_TRUE(
        clienttest::WaitFor([&] { return (result = OpenWindow<TForm_TaskViewe>()) != nullptr; }, 10000))
        << demo.server.dump().toStdString();
    EXPECT_EQ(result->Content->toPlainText(), QStringLiteral("周末活动"));
    result->close();
}

TEST_F(MmsEndToEnd, CraftedFileUploadsNothingFromOutsideTheResourceFolder)
{
    clienttest::TDemoSignIn demo;
    ASSERT_TRUE(demo.SignIn());

    const QString folder = demo.session.home.filePath(QStringLiteral("mms"));
    // ok.jpg is 120 bytes inside the resource folder, and secret.jpg lies outside it in the
    // session home.
    WriteBytes(folder + QStringLiteral("/资源文件/ok.jpg"), QByteArray(120, 'j'));
    WriteBytes(demo.session.home.filePath(QStringLiteral("secret.jpg")), QByteArray("secret"));
    const QString crafted = folder + QStringLiteral("/crafted.mms");
    // The sound and file1 name an absolute path outside, and file2 climbs out with "..". file3 is
    // a foreign absolute path whose bare name ok.jpg does exist in the resource folder.
    WriteBytes(crafted, "[MMS]\r\nWav=/etc/passwd\r\nfile1=/etc/passwd\r\ntext1=a\r\nstay1=1\r\n"
                        "file2=../../secret.jpg\r\ntext2=b\r\nstay2=1\r\n"
                        "file3=C:\\somewhere\\ok.jpg\r\ntext3=c\r\nstay3=1\r\nFileCount=3\r\n");

    auto* mainMenu = demo.session.form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"));
    ASSERT_NE(mainMenu, nullptr);
    QAction* command = nullptr;
    // Matched by text, not object name; should two actions match, the last one wins.
    for (QAction* a : mainMenu->actions())
        if (a->text() == QStringLiteral("企业彩信"))
            command = a;
    ASSERT_NE(command, nullptr);
    command->trigger();
    TForm_sendmobilemms* window = OpenWindow<TForm_sendmobilemms>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Edit1->text().isEmpty());
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
    // A second "企业彩信" opens a window of its own.
    command->trigger();
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TForm_sendmobilemms*>(w) && w->isVisible())
            windows << w;
    ASSERT_EQ(windows.size(), 2);
    for (QWidget* w : windows)
        if (w != window)
            w->close();

    openAnswer = crafted;
    window->spSkinSpeedButton2->click();
    // Only ok.jpg counts toward the size (120 bytes), yet all three frames remain because each
    // carries a text.
    EXPECT_EQ(window->Label19->text(), QStringLiteral("彩信字节数：120"));
    EXPECT_EQ(window->Label18->text(), QStringLiteral("帧数：3帧"));

    // A wrong number is named before anything is sent.
    window->Edit1->setText(QStringLiteral("13810000002,99999999999"));
    window->spSkinEdit1->setText(QStringLiteral("t"));
    window->OkBtn->click();
    EXPECT_EQ(demo.session.messages, QStringList{QStringLiteral("号码不正确: 99999999999")});
    EXPECT_TRUE(window->isVisible());

    window->Edit1->setText(QStringLiteral("13810000002"));
    window->OkBtn->click();
    ASSERT_TRUE(clienttest::WaitFor([&] { return !demo.server.massSends().isEmpty(); }, 10000))
        << demo.server.dump().toStdString();
    const MassSend send = demo.server.massSends().front();
    EXPECT_EQ(send.kind, 75);
    // The server sees the crafted file under the user's id followed by its own name.
    const QString uploadedName = QvClient->UserId + QStringLiteral("crafted.mms");
    EXPECT_EQ(send.files.keys(), (QStringList{uploadedName, QStringLiteral("ok.jpg")}));
    EXPECT_EQ(send.files.value(QStringLiteral("ok.jpg")), QByteArray(120, 'j'));
    // The uploaded MMS file holds no '/', so none of the outside paths written in the crafted file
    // reach the server.
    EXPECT_FALSE(send.files.value(uploadedName).contains('/'));
    EXPECT_TRUE(send.mms.sound.isEmpty());
    ASSERT_EQ(send.mms.frames.size(), 3);
    // Frames 1 and 2 named outside files and so carry no picture; frame 3 resolves to the resource
    // folder's ok.jpg.
    EXPECT_TRUE(send.mms.frames[0].picture.isEmpty());
    EXPECT_TRUE(send.mms.frames[1].picture.isEmpty());
    EXPECT_EQ(send.mms.frames[2].picture, QStringLiteral("ok.jpg"));
    EXPECT_TRUE(send.mms.unresolved.isEmpty()) << send.mms.unresolved.join(u' ').toStdString();
}

TEST_F(MmsEndToEnd, AddressBookAndMeetingEntriesOpenTheWindow)
{
    clienttest::TDemoSignIn demo;
    // Sign-in counts as done only once the customers are listed and the meeting member is in the
    // meeting bar, since both are used below.
    ASSERT_TRUE(demo.SignIn([&] {
        return demo.CustomersListed() &&
               demo.session.form->Bars.MeetingBar->FindMemberNode(QStringLiteral("10000001240520100100"));
    }));
    TUCGroupBar* customers = demo.session.form->Bars.CustomerBar;

    // A new customer, then its menu's "发送彩信": the window in customer mode.
    customers->SelectNode(customers->FindGroupByID(QStringLiteral("1")));
    // With customer group "1" selected, this tab opens the mobile editor for a new customer.
    demo.session.form->TabPictureClick(10);
    auto* editor = OpenWindow<TForm_MobileEditor>();
    ASSERT_NE(editor, nullptr);
    editor->Mobile->setText(QStringLiteral("13800000009"));
    editor->ClientName->setText(QStringLiteral("新客户"));
    editor->findChild<QPushButton*>(QStringLiteral("OkBtn"))->click();
    TBarNode* node = nullptr;
    // The saved customer shows up in the bar as member "1", which may take a moment.
    ASSERT_TRUE(clienttest::WaitFor(
        [&] { return (node = customers->FindMemberNode(QStringLiteral("1"))) != nullptr; }));
    customers->ClearSelection();
    customers->SelectNode(node);
    QMenu* customerMenu = nullptr;
    // More than one menu carries this object name; the customer menu is the one holding the MMS
    // entry.
    for (QMenu* m : demo.session.form->findChildren<QMenu*>(QStringLiteral("PopupMenu2")))
        if (m->findChild<QAction*>(QStringLiteral("mi_CustomerMms")))
            customerMenu = m;
    ASSERT_NE(customerMenu, nullptr);
    customerMenu->findChild<QAction*>(QStringLiteral("mi_CustomerMms"))->trigger();
    TForm_sendmobilemms* window = OpenWindow<TForm_sendmobilemms>();
    ASSERT_NE(window, nullptr);
    // Mode "0" is the customer mode, which the picker below is expected to receive too.
    EXPECT_EQ(window->Mode, QStringLiteral("0"));
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("13800000009"));

    // "接收号码": the recipient picker of the SMS window, its choice refills the numbers.
    QString pickedMode;
    run = [&](QDialog& dialog) {
        auto* picker = qobject_cast<TForm_selectcustomer*>(&dialog);
        EXPECT_NE(picker, nullptr);
        // Without a recipient list the picker cannot be filled, so it is rejected.
        if (!picker || !picker->Recipients)
            return int(QDialog::Rejected);
        pickedMode = picker->Mode;
        auto other = std::make_shared<TCustomerUser>();
        other->Mobile = QStringLiteral("13800000010");
        *picker->Recipients << TRecipient{other->Mobile, TItemData(other)};
        picker->Confirmed = true;
        return int(QDialog::Accepted);
    };
    window->SpeedButton1->click();
    // Cleared so later dialogs are not answered by the picker lambda, which holds references to
    // this test's locals.
    run = nullptr;
    EXPECT_EQ(pickedMode, QStringLiteral("0"));
    EXPECT_EQ(window->Edit1->text(), QStringLiteral("13800000009,13800000010"));
    window->close();
    // Waits until the closed window is gone so that the next lookup finds the meeting's window.
    ASSERT_TRUE(clienttest::WaitFor([&] { return OpenWindow<TForm_sendmobilemms>() == nullptr; }));

    // A meeting's "发送彩信": its colleagues.
    TUCGroupBar* meetings = demo.session.form->Bars.MeetingBar;
    meetings->ClearSelection();
    meetings->SelectNode(meetings->FindMemberNode(QStringLiteral("10000001240520100100")));
    auto* meetingMenu = demo.session.form->findChild<QMenu*>(QStringLiteral("PopupMenu6"));
    ASSERT_NE(meetingMenu, nullptr);
    meetingMenu->findChild<QAction*>(QStringLiteral("N13"))->trigger();
    window = OpenWindow<TForm_sendmobilemms>();
    ASSERT_NE(window, nullptr);
    // Mode "2" is the window in meeting mode, filled with the meeting's colleagues.
    EXPECT_EQ(window->Mode, QStringLiteral("2"));
    const QStringList numbers = window->Edit1->text().split(u',');
    // Only membership is checked, since the order of the numbers is not asserted.
    for (const char* mobile : {"13810000002", "13810000003", "13810000010"})
        EXPECT_TRUE(numbers.contains(QLatin1String(mobile))) << window->Edit1->text().toStdString();
    EXPECT_TRUE(demo.session.messages.isEmpty()) << demo.session.messages.join(u' ').toStdString();
}
