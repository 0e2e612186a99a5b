// Sign-in from the login panel of the main window against the test communication server:
// the window's part. The sign-in's steps and failures are tested on the flow alone.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "mainwindow/w_viewfriend.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

constexpr qint64 kDemoUser = 10000001;

// A program folder with the shipped skin, a data module and a main window pointed at a
// test server through the gateway setting; questions are answered yes.
class SignInTest : public ::testing::Test, protected clienttest::TMainSession {
protected:
    TestCommServer server{DemoCompany()};

    void SetUp() override
    {
        questionAnswer = mrYes;
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(Prepare(server.port()));
    }

    void TearDown() override
    {
        // The window goes before the server it was signed in to.
        SignOut();
        SetAppClock(nullptr);
    }

    void openWindow() { ASSERT_TRUE(OpenWindow()); }

    void signIn(const QString& account = "demo", const QString& password = "123456",
                const QString& company = "8001")
    {
        if (!form)
            openWindow();
        Login(account, password, company);
    }

    bool loginPanelRestored() const
    {
        return form->findChild<QPushButton*>(QStringLiteral("Button_login"))->text() ==
                   QStringLiteral("登录") &&
               form->findChild<QComboBox*>(QStringLiteral("ComboBox_userid"))->isVisible();
    }
};

} // namespace

TEST_F(SignInTest, FirstSignInEntersTheMainUserInterfaceOnce)
{
    openWindow();
    QSignalSpy entered(form.get(), &Tform_main::mainUIEntered);
    const qint64 start = server.mark();
    signIn();
    ASSERT_TRUE(server.waitFor(isPacketIn(31, kDemoUser), 30000, start)) << server.dump(start).toStdString();
    ASSERT_TRUE(server.waitUntil([&] { return entered.count() == 1; }, 30000));

    // 20, then 9, 21, 22 and 5 in this order, and 31 only after the first 121.
    const QList<int> codes = server.requestsSince(start);
    ASSERT_GE(codes.size(), 6);
    EXPECT_EQ(codes.mid(0, 5), (QList<int>{20, 9, 21, 22, 5}));
    qint64 first121 = -1, first31 = -1;
    for (const Event& e : server.events(start)) {
        if (first121 < 0 && e.kind == EventKind::PacketOut && e.code == 121)
            first121 = e.index;
        if (first31 < 0 && e.kind == EventKind::PacketIn && e.code == 31)
            first31 = e.index;
    }
    EXPECT_LT(first121, first31);

    EXPECT_TRUE(form->findChild<QStackedWidget*>(QStringLiteral("Pages"))->isVisible());
    EXPECT_FALSE(form->findChild<QWidget*>(QStringLiteral("panel_login"))->isVisible());
    EXPECT_EQ(CurrentAccount().Client->UserId, QString::number(kDemoUser));
    QStringList accounts;
    const CompanyData served = server.snapshot(); // the loop below reads into it: kept alive
    for (const Account& a : served.companies.first().accounts)
        accounts << QString::number(a.id);
    QStringList shown = form->ColleagueIds();
    shown.sort();
    accounts.sort();
    EXPECT_EQ(shown, accounts);
    EXPECT_TRUE(QFileInfo::exists(home.filePath("demo/User.cfg")));
    EXPECT_TRUE(QFileInfo::exists(home.filePath("config/Users.txt")));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // The first mark is only taken; a changed one asks for the list again, and the second
    // 121 only reloads.
    server.pushContactMark(kDemoUser);
    ASSERT_TRUE(server.waitFor(isAck(132, kDemoUser), 30000));
    const qint64 again = server.mark();
    server.bumpContactMark("8001");
    server.pushContactMark(kDemoUser);
    ASSERT_TRUE(server.waitFor(isPacketOut(121, kDemoUser), 30000, again))
        << server.dump(again).toStdString();
    // Pushes are handed on one at a time: once a later one is acknowledged, the 121 was handled.
    const qint64 later = server.mark();
    server.pushContactMark(kDemoUser);
    ASSERT_TRUE(server.waitFor(isAck(132, kDemoUser), 30000, later));
    EXPECT_EQ(entered.count(), 1);
}

TEST_F(SignInTest, EnterInThePasswordSignsIn)
{
    openWindow();
    QSignalSpy entered(form.get(), &Tform_main::mainUIEntered);
    form->findChild<QComboBox*>(QStringLiteral("ComboBox_userid"))->setCurrentText(QStringLiteral("demo"));
    form->findChild<QLineEdit*>(QStringLiteral("Edit_compid"))->setText(QStringLiteral("8001"));
    auto* password = form->findChild<QLineEdit*>(QStringLiteral("spSkinPasswordEdit1"));
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("123456"));
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(server.waitUntil([&] { return entered.count() == 1; }, 30000)) << server.dump().toStdString();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Several clients on one desk: a main window whose stored place another running client's main
// window already takes (the second and a third account signed in side by side) opens beside it.
TEST_F(SignInTest, AMainWindowDoesNotOpenExactlyOnAnotherClientsWindow)
{
    QTemporaryDir peers;
    qputenv("TAVIMO_PEER_WINDOWS", peers.path().toUtf8());
    auto signInAndPlace = [&] {
        openWindow();
        QSignalSpy spy(form.get(), &Tform_main::mainUIEntered);
        signIn();
        EXPECT_TRUE(server.waitUntil([&] { return spy.count() == 1; }, 30000));
        return form->geometry();
    };
    const QRect alone = signInAndPlace();
    SignOut();

    // Another client's main window stands exactly there (its process runs).
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    QFile file(peers.filePath(QStringLiteral("%1-1.win").arg(other.processId())));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("%1 %2 %3 %4\n")
                   .arg(alone.x())
                   .arg(alone.y())
                   .arg(alone.width())
                   .arg(alone.height())
                   .toLatin1());
    file.close();
    const QRect beside = signInAndPlace();
    EXPECT_NE(beside.topLeft(), alone.topLeft());
    EXPECT_TRUE(form->screen()->availableGeometry().contains(form->frameGeometry()));
    // This client's own place is there for the next one.
    EXPECT_TRUE(server.waitUntil(
        [&] { return QDir(peers.path()).entryList({QStringLiteral("*.win")}, QDir::Files).size() == 2; },
        30000));
    other.kill();
    other.waitForFinished();
    qunsetenv("TAVIMO_PEER_WINDOWS");
}

TEST_F(SignInTest, VersionRefusalStartsTheUpdateProgramWithTheAddress)
{
    const QString argsFile = home.filePath("update-args.txt");
    QFile update(home.filePath("update"));
    ASSERT_TRUE(update.open(QIODevice::WriteOnly));
    update.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                     .arg(argsFile)
                     .toUtf8());
    update.close();
    update.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString url = QStringLiteral("http://127.0.0.1:1/update files/files.ini");
    server.scriptLogin("", LoginScript::versionRefused(url));
    signIn();
    ASSERT_TRUE(server.waitUntil([&] { return loginPanelRestored(); }, 30000)) << server.dump().toStdString();
    EXPECT_EQ(messages, QStringList{QStringLiteral("您的版本已经过期，请升级")});
    ASSERT_TRUE(server.waitUntil([&] { return QFileInfo::exists(argsFile); }, 30000));
    QFile args(argsFile);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), url + u'\n'); // exactly one argument
}

// An acceptance without a user number is no session: it is ignored like a reply whose status
// cannot be read, and the sign-in neither enters nor takes user 0.
TEST_F(SignInTest, AnAcceptanceWithoutAUserNumberSignsNobodyIn)
{
    for (const char* number : {"", "<用户编号>abc</用户编号>", "<用户编号>0</用户编号>"}) {
        SCOPED_TRACE(number);
        ReplyRule rule;
        rule.requestCode = 20;
        rule.times = 1;
        rule.body = QStringLiteral("<状态>0</状态>") + QString::fromUtf8(number) +
                    QStringLiteral("<状态描述></状态描述>");
        server.clearReplyRules();
        server.addReplyRule(rule);
        if (form)
            form->SignIn->LastAliveTime = {};
        const qint64 start = server.mark();
        signIn();
        ASSERT_TRUE(server.waitFor(isPacketOut(120), 30000, start)) << server.dump(start).toStdString();
        // The reply was read (a sign of life), and handled in the same step.
        ASSERT_TRUE(server.waitUntil([&] { return form->SignIn->LastAliveTime.isValid(); }, 30000));
        EXPECT_FALSE(form->MainUIEntered());
        EXPECT_NE(form->SignIn->State(), TSignInState::SignedIn);
        EXPECT_TRUE(CurrentAccount().Client->UserId.isEmpty())
            << CurrentAccount().Client->UserId.toStdString();
        EXPECT_TRUE(server.requestsSince(start).indexOf(21) < 0) << "no colleague list asked for";
        // "取消" ends the attempt; the panel is back for the next one.
        form->findChild<QPushButton*>(QStringLiteral("Button_login"))->click();
        ASSERT_TRUE(server.waitUntil([&] { return loginPanelRestored(); }, 30000));
    }
}

TEST_F(SignInTest, InputChecks)
{
    struct Case {
        const char *account, *password, *company, *text;
    };
    const Case cases[] = {
        {"  ", "x", "8001", "请输入用户名"},
        {"demo", "", "8001", "请输入用户密码"},
        {"demo", "x", "   ", "请输入登录企业代码"},
    };
    openWindow();
    for (const Case& c : cases) {
        messages.clear();
        signIn(c.account, c.password, c.company);
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.text)});
        EXPECT_TRUE(loginPanelRestored());
    }
}

TEST_F(SignInTest, PushedDetailsOpenANonModalWindowAndTheSessionGoesOn)
{
    openWindow();
    QSignalSpy entered(form.get(), &Tform_main::mainUIEntered);
    signIn();
    ASSERT_TRUE(server.waitUntil([&] { return entered.count() == 1; }, 30000)) << server.dump().toStdString();
    const QString details = QStringLiteral("<id>10000002</id><姓名>wO7LxA==</姓名><部门>z/rK27K/</部门>"
                                           "<职务>vq3A7TEy</职务><性别>false</性别>");
    for (int round = 0; round < 2; ++round) {
        const qint64 from = server.mark();
        server.push(kDemoUser, 125, details);
        ASSERT_TRUE(server.waitFor(isAck(125, kDemoUser), 30000, from)) << server.dump(from).toStdString();
    }
    // Each reply has a window of its own; nothing modal was asked for.
    QList<TForm_viewfriend*> views;
    ASSERT_TRUE(server.waitUntil(
        [&] {
            views = form->findChildren<TForm_viewfriend*>();
            return views.size() == 2;
        },
        30000));
    for (TForm_viewfriend* view : views) {
        EXPECT_TRUE(view->isVisible());
        EXPECT_FALSE(view->isModal());
        EXPECT_EQ(view->FieldText(QStringLiteral("姓名")), QStringLiteral("李四"));
        EXPECT_EQ(view->FieldText(QStringLiteral("职务")), QStringLiteral("经理")); // trailing digits cut
        EXPECT_EQ(view->SexText(), QStringLiteral("女"));
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();

    // The next push is acknowledged as well.
    const qint64 after = server.mark();
    server.pushContactMark(kDemoUser);
    EXPECT_TRUE(server.waitFor(isAck(132, kDemoUser), 30000, after));
}
