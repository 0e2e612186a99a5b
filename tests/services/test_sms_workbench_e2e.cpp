// The SMS workbench in the running main window against the test communication server:
// "企业短信" opens it, a number file of 250 numbers with repeats and bad lines loads 250
// receivers, the send goes out as three requests whose answers come back together and out of
// order, one number failing; the task row reaches "发送完毕" and the send-result window lists
// every number, and the box of its resend button stands above it. A personalised job reaches
// the server with each receiver's own text, and a
// request that is never answered leaves its row waiting. When the last outstanding request of a
// task fails, what the others answered is shown and the task is forgotten.
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/U_BaseClass.h"
#include "mainwindow/w_main.h"
#include "platform/Clock.h"
#include "platform/ui/DisplayHooks.h"
#include "platform/ui/WindowPlacement.h"
#include "services/sms/PictureMemo.h"
#include "services/sms/w_TaskViewe.h"
#include "services/sms/w_pelgram.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/client/ModalAnswers.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace testserver;
using clienttest::OpenWindow;
using clienttest::WaitFor;

namespace {

QString Number(int i)
{
    return QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
}

// The main menu's entry of the running main window.
void Launch(clienttest::TMainSession& session, const QString& caption)
{
    auto* menu = session.form->findChild<QMenu*>(QStringLiteral("PopupMainMenu"));
    ASSERT_NE(menu, nullptr);
    for (QAction* a : menu->actions())
        if (a->text() == caption) {
            a->trigger();
            return;
        }
    FAIL() << "no entry " << caption.toStdString();
}

QAction* MenuEntry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A main window signed in to a server of the given policy, its questions answered Yes.
struct TBenchSession {
    TestCommServer server{DemoCompany()};
    clienttest::TMainSession session;

    ::testing::AssertionResult Start(const std::function<void(Policy&)>& configure)
    {
        Policy policy = server.policy();
        configure(policy);
        server.setPolicy(policy);
        session.questionAnswer = mrYes;
        if (!server.start() || !session.SignIn(QStringLiteral("demo"), server.port()))
            return ::testing::AssertionFailure() << server.dump().toStdString();
        return ::testing::AssertionSuccess();
    }
    // "企业短信" of the main menu: the workbench, or nullptr.
    TForm_pelgram* OpenBench()
    {
        Launch(session, QStringLiteral("企业短信"));
        TForm_pelgram* bench = nullptr;
        WaitFor([&] { return (bench = OpenWindow<TForm_pelgram>()) != nullptr; });
        return bench;
    }
};

TEST(SmsWorkbenchEndToEnd, NumberFileThreeBatchesAnsweredOutOfOrder)
{
    TestCommServer server{DemoCompany()};
    Policy policy = server.policy();
    policy.massSendFailures.insert(Number(120), 3);
    policy.massSendAnswerTogether = 3;
    server.setPolicy(policy);
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    session.questionAnswer = mrYes;
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();

    Launch(session, QStringLiteral("企业短信"));
    TForm_pelgram* bench = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (bench = OpenWindow<TForm_pelgram>()) != nullptr; }));
    EXPECT_EQ(bench->ComboBox1->currentIndex(), 0);
    EXPECT_NE(bench->findChild<QWidget*>(QStringLiteral("candidatePane")), nullptr);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("numbers.txt"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i < 250; ++i) {
            file.write((Number(i) + QStringLiteral("\r\n")).toLatin1());
            if (i % 50 == 0)
                file.write((Number(i) + QStringLiteral("\r\n不是号码\r\n\r\n12345\r\n")).toUtf8());
        }
    }
    QAction* load = MenuEntry(bench->ReceiverListMenu, QStringLiteral("从纯号码文件导入(&L)"));
    ASSERT_NE(load, nullptr);
    {
        clienttest::TModalAnswers answers([&](QWidget* window) {
            if (auto* files = qobject_cast<QFileDialog*>(window))
                clienttest::AnswerFileDialog(files, {path});
        });
        load->trigger();
        EXPECT_EQ(answers.Count(), 1);
    }
    ASSERT_TRUE(WaitFor([&] { return !bench->Loading(); }));
    EXPECT_EQ(bench->ReceiverNumbers.Count(), 250);
    EXPECT_EQ(bench->ReceiverBox->title(), QStringLiteral(" 接收号码(250个)"));

    bench->Editor->setPlainText(QStringLiteral("明天上午九点开会"));
    bench->Button10->click();
    ASSERT_TRUE(WaitFor([&] { return server.massSends().size() == 3; }, 10000))
        << server.dump().toStdString();
    const QList<MassSend> sends = server.massSends();
    EXPECT_EQ(sends[0].items.value(0).numbers.size(), 100);
    EXPECT_EQ(sends[2].items.value(0).numbers.size(), 50);
    EXPECT_EQ(sends[1].items.value(0).content, QStringLiteral("明天上午九点开会"));

    ASSERT_EQ(bench->TaskList->topLevelItemCount(), 1);
    QTreeWidgetItem* row = bench->TaskList->topLevelItem(0);
    ASSERT_TRUE(WaitFor([&] { return row->text(1) == QStringLiteral("发送完毕"); }, 10000))
        << row->text(1).toStdString() << " " << row->text(2).toStdString();
    EXPECT_EQ(row->text(0), QStringLiteral("群发短信"));
    EXPECT_EQ(row->text(2), QStringLiteral("收到回应250个"));

    TForm_TaskViewe* result = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (result = OpenWindow<TForm_TaskViewe>()) != nullptr; }, 10000));
    EXPECT_EQ(result->SentList->topLevelItemCount(), 250);
    ASSERT_EQ(result->ListView2->topLevelItemCount(), 1);
    EXPECT_EQ(result->ListView2->topLevelItem(0)->text(1), Number(120));

    // The failed number goes back into the open workbench, which comes to the front (also from
    // the task bar) and says what it got.
    bench->ClearNumbers();
    bench->showMinimized();
    session.messages.clear();
    result->ResendBtn->click();
    EXPECT_EQ(bench->ReceiverNumbers.Numbers(), QStringList{Number(120)});
    EXPECT_EQ(bench->ReceiverBox->title(), QStringLiteral(" 接收号码(1个)"));
    EXPECT_FALSE(bench->isMinimized());
    EXPECT_EQ(session.messages, QStringList{QStringLiteral("已把1个发送失败的号码加入企业短信的接收号码。")});

    // Drawn for real, that box stands above 发送结果 (which stays on top), not behind it.
    TSkinMessage::SetResponder(nullptr);
    TSkinMessage::SetPresenter(ShowMessageBox);
    placement::TWindowPlacer::Install();
    QString text;
    QWindow* owner = nullptr;
    bool onTop = false;
    {
        clienttest::TModalAnswers answers([&](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                text = message->text();
            owner = box->windowHandle()->transientParent();
            onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        });
        QTest::mouseClick(result->ResendBtn, Qt::LeftButton);
        EXPECT_EQ(answers.Count(), 1);
    }
    TSkinMessage::SetPresenter(nullptr);
    EXPECT_EQ(text, QStringLiteral("已把1个发送失败的号码加入企业短信的接收号码。"));
    EXPECT_EQ(owner, result->windowHandle());
    EXPECT_TRUE(onTop);
}

TEST(SmsWorkbenchEndToEnd, PersonalisedJobAndAnUnansweredBatch)
{
    TestCommServer server{DemoCompany()};
    Policy policy = server.policy();
    policy.massSendUnanswered = 2;
    server.setPolicy(policy);
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    session.questionAnswer = mrYes;
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    for (const auto& [mobile, name] : {std::pair{"13900000001", "王"}, std::pair{"13900000002", "李'\"四"}})
        ASSERT_GE(CurrentAccount().Database->ExecSQL(
                      CurrentAccount().Database->UserConnection,
                      QStringLiteral("insert into 用户表(手机, 姓名, 性别) values (?, ?, 0)"),
                      {QString::fromUtf8(mobile), QString::fromUtf8(name)}),
                  1);

    Launch(session, QStringLiteral("企业短信"));
    TForm_pelgram* bench = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (bench = OpenWindow<TForm_pelgram>()) != nullptr; }));
    QApplication::clipboard()->setText(QStringLiteral("王 13900000001\t李 13900000002\n无名 13900000003\n"));
    ASSERT_TRUE(bench->LoadActiveSpreadsheet());
    ASSERT_TRUE(WaitFor([&] { return !bench->Loading(); }));
    EXPECT_EQ(bench->ReceiverNumbers.Count(), 3);
    bench->Editor->setPlainText(QStringLiteral("[姓名][性别]您好"));
    EXPECT_TRUE(bench->LMMsg->isVisibleTo(bench));
    bench->Button10->click();
    ASSERT_TRUE(WaitFor([&] { return server.massSends().size() == 1; }, 10000))
        << server.dump().toStdString();
    QStringList texts;
    for (const MassSend::Item& item : server.massSends()[0].items)
        texts << item.numbers.join(u',') + u'=' + item.content;
    EXPECT_EQ(texts, (QStringList{"13900000001=王先生您好", "13900000002=李'\"四先生您好",
                                  "13900000003=[姓名][性别]您好"}));
    QTreeWidgetItem* row = bench->TaskList->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(0), QStringLiteral("发送专项短信"));
    ASSERT_TRUE(WaitFor([&] { return row->text(1) == QStringLiteral("发送完毕"); }, 10000));

    // The second job is never answered: its row keeps waiting, the first stays complete.
    bench->Editor->setPlainText(QStringLiteral("普通通知"));
    bench->Button10->click();
    ASSERT_TRUE(WaitFor([&] { return server.massSends().size() == 2; }, 10000));
    ASSERT_EQ(bench->TaskList->topLevelItemCount(), 2);
    EXPECT_EQ(bench->TaskList->topLevelItem(1)->text(1), QStringLiteral("发送3个"));
    EXPECT_EQ(bench->TaskList->topLevelItem(1)->text(2), QStringLiteral("收到回应0个"));
    EXPECT_EQ(row->text(1), QStringLiteral("发送完毕"));
}

// A task of two requests: the first is answered, the second never, and fails at its deadline.
// The answers of the first are shown then, and the task leaves the shared lists.
TEST(SmsWorkbenchEndToEnd, LastRequestFailingShowsWhatWasAnswered)
{
    TManualClock clock{QDateTime::currentDateTime()}; // outlives the session's threads
    SetAppClock(&clock);
    {
        TBenchSession run;
        ASSERT_TRUE(run.Start([](Policy& policy) { policy.massSendUnanswered = 2; }));
        TestCommServer& server = run.server;
        TForm_pelgram* bench = run.OpenBench();
        ASSERT_NE(bench, nullptr);
        QStringList numbers;
        for (int i = 0; i < 150; ++i)
            numbers << Number(i);
        ASSERT_EQ(bench->AddReceivers(numbers), 150);
        bench->Editor->setPlainText(QStringLiteral("通知"));
        bench->Button10->click();
        ASSERT_TRUE(WaitFor([&] { return server.massSends().size() == 2; }, 10000))
            << server.dump().toStdString();
        QTreeWidgetItem* row = bench->TaskList->topLevelItem(0);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(WaitFor([&] { return row->text(2) == QStringLiteral("收到回应100个"); }, 10000));
        EXPECT_EQ(OpenWindow<TForm_TaskViewe>(), nullptr);
        EXPECT_EQ(CurrentAccount().Data->SendTaskIdLists.size(), 1);

        clock.advance(4 * 60 * 1000); // past the second request's deadline
        TForm_TaskViewe* result = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (result = OpenWindow<TForm_TaskViewe>()) != nullptr; }, 10000));
        EXPECT_EQ(result->SentList->topLevelItemCount(), 100);
        EXPECT_TRUE(CurrentAccount().Data->SendTaskIdLists.isEmpty());
        EXPECT_TRUE(CurrentAccount().Data->SendTaskResults.isEmpty());
    }
    SetAppClock(nullptr);
}

} // namespace
