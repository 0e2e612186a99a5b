// The demo set-up (tavimo-demo-setup, run as scripts/run.sh runs it) prepares an account's
// folder for a newcomer: the multi-person chats of the demo company have been active lately, so
// the clean-up's question about chats idle for days does not come at his first sign-in, while
// the clean-up still finds them once they have been idle that long.
#include "core/QvDb.h"
#include "session/ChatLog.h"
#include "tests/support/client/TestDatabase.h"
#include "tests/support/testserver/TsCompany.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace testserver;

namespace {

// The ids of the multi-person chats the account belongs to in the demo company.
QStringList ChatsOf(const Company& company, const Account& account)
{
    QStringList ids;
    for (const Meeting& m : company.meetings)
        if (m.type == 1 && m.members.contains(account.id))
            ids << m.id;
    return ids;
}

// Runs the set-up of the account in the folder as scripts/run.sh does; its output on failure.
QString RunSetUp(const QString& home, const QString& account)
{
    QProcess setup;
    setup.setProcessChannelMode(QProcess::MergedChannels);
    setup.start(clienttest::BinDir() + QStringLiteral("/tavimo-demo-setup"),
                {QStringLiteral("--home"), home, QStringLiteral("--gate"), QStringLiteral("127.0.0.1:9900"),
                 QStringLiteral("--account"), account, QStringLiteral("--password"), QStringLiteral("123456"),
                 QStringLiteral("--company"), QStringLiteral("8001")});
    if (!setup.waitForFinished(120000))
        return QStringLiteral("the set-up did not end");
    if (setup.exitStatus() != QProcess::NormalExit || setup.exitCode() != 0)
        return QStringLiteral("exit %1: %2").arg(setup.exitCode()).arg(QString::fromUtf8(setup.readAll()));
    return {};
}

} // namespace

TEST(DemoSetUp, TheMultiPersonChatsAreActiveAtSetUpAndFoundIdleDaysLater)
{
    QString error;
    std::optional<CompanyData> demo =
        CompanyData::fromJsonFile(clienttest::BinDir() + QStringLiteral("/demo-company.json"), &error);
    ASSERT_TRUE(demo) << error.toStdString();
    const Company& company = demo->companies.first();
    // The first client's account and the second client's (scripts/run.sh --as lisi).
    for (const QString& name : {QStringLiteral("demo"), QStringLiteral("lisi")}) {
        SCOPED_TRACE(name.toStdString());
        const Account* account = nullptr;
        for (const Account& a : company.accounts)
            if (a.account == name)
                account = &a;
        ASSERT_NE(account, nullptr);
        const QStringList chats = ChatsOf(company, *account);
        ASSERT_FALSE(chats.isEmpty());

        clienttest::TAccountDb folder;
        ASSERT_TRUE(folder.Prepare(name));
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // Set up twice (the demo started again the same day).
        for (int run = 0; run < 2; ++run) {
            const QString failed = RunSetUp(folder.home.path(), name);
            ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
        CurrentAccount().UserDir = AppPaths().ProgramDir + name + u'/';
        ASSERT_TRUE(folder.db->OpenUser());

        // The clean-up's rule, as the client applies it a minute after sign-in: none is idle;
        // six days later every one is.
        const int days = CurrentAccount().Prefs.ClearSessionDay;
        bool ok = false;
        const QDateTime now = QDateTime::currentDateTime();
        EXPECT_EQ(FindInactiveChats(folder.db.get(), chats, days, now, &ok).toStdString(), "");
        EXPECT_TRUE(ok);
        EXPECT_EQ(FindInactiveChats(folder.db.get(), chats, days, now.addDays(days + 1), &ok).toStdString(),
                  (chats.join(u',') + u',').toStdString());

        // One line in each, said by another member of the chat, stamped at the set-up.
        for (const QString& chat : chats) {
            const TDbRows rows = folder.db->Query(
                folder.db->LogConnection,
                QStringLiteral("select 好友ID, 好友姓名, 聊天时间 from 聊天记录 where 会议ID=?"), {chat});
            ASSERT_TRUE(rows.ok);
            ASSERT_EQ(rows.rows.size(), 1u) << chat.toStdString();
            const qint64 speaker = rows.value(0, QStringLiteral("好友ID")).toLongLong();
            EXPECT_NE(speaker, account->id);
            const Meeting* meeting = nullptr;
            for (const Meeting& m : company.meetings)
                if (m.id == chat)
                    meeting = &m;
            ASSERT_NE(meeting, nullptr);
            EXPECT_TRUE(meeting->members.contains(speaker));
            const Account* colleague = company.findUser(speaker);
            ASSERT_NE(colleague, nullptr);
            EXPECT_EQ(rows.value(0, QStringLiteral("好友姓名")).toString(), colleague->name);
            EXPECT_GE(rows.value(0, QStringLiteral("聊天时间")).toDateTime(), before);
        }
    }
}
