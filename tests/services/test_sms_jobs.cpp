// The road of an SMS job from the send to the answer: posted through the session's jobs, an
// accepted job waits under its label for its answer 106, which is shown; a failed job and a
// new sign-in leave nothing waiting; without a session nothing is posted.
#include "core/U_Actions.h"
#include "services/sms/SmsJobs.h"
#include "services/sms/SmsServices.h"
#include "session/Session.h"

#include <gtest/gtest.h>

namespace {

class SmsJobs : public ::testing::Test {
protected:
    SmsJobs()
    {
        session.SetPoster([this](std::unique_ptr<TQvAction> action) { posted.push_back(std::move(action)); });
        jobs.Results().ShowResult = [this](const TSendOutcome& outcome) { shown << outcome.Content; };
    }
    // The job's label, as a table of send kinds gives it, through the session's answer.
    QString waitingLabel(int kind, const char* content, const char* title = "")
    {
        auto send = std::make_unique<TQvMassSendActionExtend>(&client);
        send->SmsType = quint8(kind);
        send->Content = QString::fromUtf8(content);
        send->Title = QString::fromUtf8(title);
        const QString sequence = QString::number(send->Sequence);
        EXPECT_TRUE(sms::PostJob(std::move(send)));
        TQvAction* job = posted.back().get();
        job->OnResponse(job);
        return jobs.Waiting().value(sequence);
    }
    command::TSendResult answer(qint64 id) const
    {
        command::TSendResult result;
        result.ActionId = id;
        result.SuccessText = QStringLiteral("13800000000,");
        result.Successes = {QStringLiteral("13800000000")};
        return result;
    }

    TQvClient client{false};
    TSession session{client};
    sms::TJobs& jobs = *new sms::TJobs(session, {});
    std::vector<std::unique_ptr<TQvAction>> posted;
    QStringList shown;
};

TEST_F(SmsJobs, AnAcceptedJobWaitsUnderItsLabel)
{
    struct Row {
        int kind;
        const char* content;
        const char* label;
        const char* title = "";
    };
    const Row rows[] = {{102, "x", "专项短信101"},
                        {75, "x", "彩信075"},
                        {75, "x", "周末活动075", "周末活动"},
                        {72, "x", "传真072"},
                        {70, "长短信", "长短信070"},
                        {101, "短信", "短信101"},
                        {99, "x", ""}};
    for (const Row& r : rows)
        EXPECT_EQ(waitingLabel(r.kind, r.content, r.title), QString::fromUtf8(r.label)) << r.kind;
    EXPECT_EQ(jobs.Waiting().size(), 6);
}

TEST_F(SmsJobs, TheAnswerEndsTheWaitAndAFailureForgetsTheJob)
{
    ASSERT_EQ(waitingLabel(101, "开会"), QStringLiteral("开会101"));
    const qint64 answered = posted.back()->Sequence;
    ASSERT_EQ(waitingLabel(101, "放假"), QStringLiteral("放假101"));
    TQvAction* failing = posted.back().get();

    emit session.sendResultReceived(answer(answered));
    EXPECT_EQ(shown, QStringList({"开会"}));
    failing->OnFail(failing);
    EXPECT_TRUE(jobs.Waiting().isEmpty());
    emit session.sendResultReceived(answer(failing->Sequence)); // a forgotten job's answer is dropped
    emit session.sendResultReceived(answer(answered));          // and so is a second one
    EXPECT_EQ(shown, QStringList({"开会"}));
}

TEST_F(SmsJobs, ASignInStartsWithNothingWaiting)
{
    waitingLabel(101, "开会");
    emit session.loginReply({2, 0, {}}); // refused: nothing changes
    EXPECT_EQ(jobs.Waiting().size(), 1);
    emit session.loginReply({0, 10000001, {}});
    EXPECT_TRUE(jobs.Waiting().isEmpty());
}

TEST(SmsJobsUnwired, NothingIsPostedWithoutASession)
{
    EXPECT_FALSE(sms::CanPostJob());
    TQvClient client(false);
    EXPECT_FALSE(sms::PostJob(std::make_unique<TQvMassSendActionExtend>(&client)));
    TSession session(client);
    EXPECT_FALSE(sms::CanPostJob()); // a session without its jobs
    sms::WireSession(session);
    EXPECT_TRUE(sms::CanPostJob());
}

} // namespace
