// A customer's reply pushed by the test server raises the main window's unread counter; the
// counter opens the inbox, where the reply waits under 今日 with its number; marking it read
// lowers the counter.
#include "core/Account.h"
#include "core/QvDb.h"
#include "mainwindow/w_main.h"
#include "services/sms/w_RecvLog.h"
#include "session/IncomingMessage.h"
#include "tests/support/client/MainSession.h"
#include "tests/support/testserver/TestCommServer.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// Clicks the main window's unread counter and waits for the inbox it opens (nullptr if none).
TForm_RecvLog* OpenInboxByCounter(QLabel* counter)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, QPointF(2, 2), counter->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(counter, &click);
    }
    TForm_RecvLog* inbox = nullptr;
    clienttest::WaitFor([&] { return (inbox = clienttest::OpenWindow<TForm_RecvLog>()) != nullptr; });
    return inbox;
}

// The reply of today's rows with this content (nullptr if none).
QTreeWidgetItem* TodayRow(TForm_RecvLog& inbox, const QString& content)
{
    QTreeWidgetItem* today = inbox.Header(TInboxDay::Today);
    for (int i = 0; i < today->childCount(); ++i)
        if (today->child(i)->text(3) == content)
            return today->child(i);
    return nullptr;
}

} // namespace

TEST(InboxEndToEnd, PushedReplyIsCountedOpenedAndRead)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    auto* counter = session.form->findChild<QLabel*>(QStringLiteral("buttonnotread"));
    ASSERT_NE(counter, nullptr);
    const int before = counter->text().toInt();

    server.pushSystemNotice(10000001, 255, QStringLiteral("好的，明天见"), QStringLiteral("13912345678"));
    ASSERT_TRUE(clienttest::WaitFor([&] { return counter->text().toInt() == before + 1; }))
        << counter->text().toStdString() << server.dump().toStdString();

    TForm_RecvLog* inbox = OpenInboxByCounter(counter);
    ASSERT_NE(inbox, nullptr);
    QTreeWidgetItem* reply = TodayRow(*inbox, QStringLiteral("好的，明天见"));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->text(4), QStringLiteral("13912345678"));

    reply->setCheckState(0, Qt::Checked);
    inbox->Bt_MaskAsReaded->click();
    EXPECT_EQ(counter->text().toInt(), before);
    inbox->close();
}

// A reply whose number field is far longer than any number is stored with its number cut to
// the inbox's width (not whole), and the inbox opens with it at once.
TEST(InboxEndToEnd, AnOverlongNumberIsStoredBoundedAndTheInboxOpens)
{
    TestCommServer server{DemoCompany()};
    ASSERT_TRUE(server.start());
    clienttest::TMainSession session;
    ASSERT_TRUE(session.SignIn(QStringLiteral("demo"), server.port())) << server.dump().toStdString();
    auto* counter = session.form->findChild<QLabel*>(QStringLiteral("buttonnotread"));
    ASSERT_NE(counter, nullptr);
    const int before = counter->text().toInt();

    const QString number = QStringLiteral("139") + QString(300000, u'8');
    server.pushSystemNotice(10000001, 255, QStringLiteral("长号码的回复"), number);
    ASSERT_TRUE(clienttest::WaitFor([&] { return counter->text().toInt() == before + 1; }))
        << server.dump().toStdString();
    const TDbRows stored =
        CurrentAccount().Database->Query(CurrentAccount().Database->LogConnection,
                                         QStringLiteral("select 号码 from 收件表 where 内容='长号码的回复'"));
    ASSERT_EQ(stored.rows.size(), 1u);
    const QString storedNumber = stored.rows[0][0].toString();
    EXPECT_EQ(storedNumber.size(), InboxNumberLimit);
    EXPECT_TRUE(number.startsWith(storedNumber));

    TForm_RecvLog* inbox = OpenInboxByCounter(counter);
    ASSERT_NE(inbox, nullptr);
    QTreeWidgetItem* reply = TodayRow(*inbox, QStringLiteral("长号码的回复"));
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->text(4), storedNumber.left(InboxNumberLimit));
    inbox->close();
}
