/*
 * Checks a workbench send, cuts its receivers into request jobs, and keeps the task rows that
 * request answers fill in. CheckWorkbenchSend returns either the first refusal with the widget to
 * focus, or the cleaned content and message kind. TSendTasks keeps each task's request ids pending
 * until Answer or Fail removes them, and a row is complete when none is left.
 */
#include "services/sms/WorkbenchSend.h"

#include "core/PhoneNumber.h"
#include "services/sms/Receivers.h"

namespace sms {

namespace {

TWorkbenchCheck Refuse(const QString& message, TWorkbenchFocus focus = TWorkbenchFocus::None)
{
    TWorkbenchCheck check;
    check.Message = message;
    check.Focus = focus;
    return check;
}

} // namespace

TWorkbenchCheck CheckWorkbenchSend(const TWorkbenchForm& form)
{
    // Checks run in a fixed order and the first failure wins: offline, empty text, past schedule,
    // no receivers, then the kind's permission and length.
    if (form.Offline)
        return Refuse(QStringLiteral("请先上线"));
    QString content = form.Text.trimmed();
    if (content.isEmpty())
        return Refuse(QStringLiteral("请输入发送内容"), TWorkbenchFocus::Editor);
    content.replace(u'"', u'\'');
    if (form.Scheduled && form.At < form.Now)
        return Refuse(QStringLiteral("定时时间不能小于当前时间"));
    if (form.Receivers <= 0)
        return Refuse(QStringLiteral("没有填写发送号码"), TWorkbenchFocus::Receivers);
    // Length is QString::size after trimming, and any KindIndex other than 1 or 2 counts as
    // normal. Examples: 241 characters as kind 2 are refused but pass as kind 0; 540 pass as kind
    // 0, 541 do not.
    const qsizetype length = content.size();
    int kind = KindNormal;
    if (form.KindIndex == 1) {
        if (!form.VoiceEnabled)
            return Refuse(QStringLiteral("请先联系管理员开通语音短信"));
        if (length > 290)
            return Refuse(QStringLiteral("语音短信不得超过290个字."), TWorkbenchFocus::Editor);
        kind = KindVoice;
    } else if (form.KindIndex == 2) {
        if (!form.LongEnabled)
            return Refuse(QStringLiteral("请先联系管理员开通超长短信"));
        if (length > 240)
            return Refuse(QStringLiteral("超长短信不得超过240个字."), TWorkbenchFocus::Editor);
        kind = KindLong;
    } else if (length > 540) {
        return Refuse(QStringLiteral("内容不能超过540个字"), TWorkbenchFocus::Editor);
    }
    TWorkbenchCheck check;
    check.Content = content;
    check.Kind = kind;
    return check;
}

QString FirstWithoutContent(const TReceivers& receivers)
{
    for (const QString& number : receivers.Numbers()) {
        const std::optional<QString> content = receivers.Content(number);
        if (!content || content->trimmed().isEmpty())
            return number;
    }
    return {};
}

QList<TBatchJob> MassBatches(const QStringList& numbers, const QString& content, int kind,
                             const TPartLengths& lengths, int size)
{
    QList<TBatchJob> jobs;
    for (const QStringList& batch : Batches(numbers, size)) {
        // Batches with no number in any carrier group are skipped, so there can be fewer jobs than
        // batches; each job lists its numbers by carrier (mobile, Unicom, PHS), not in input
        // order.
        const TNumberGroups groups = GroupNumbers(batch);
        if (groups.IsEmpty())
            continue;
        TBatchJob job;
        job.Numbers = groups.Mobile + groups.Unicom + groups.Phs;
        job.Elements = BuildElements(groups, content, kind, lengths);
        jobs << job;
    }
    return jobs;
}

QList<TBatchJob> PerNumberBatches(const TReceivers& receivers, int kind, const TPartLengths& lengths,
                                  int size)
{
    QList<TBatchJob> jobs;
    TBatchJob job;
    // flush keeps only a non-empty job and always starts a fresh one. It runs when a job reaches
    // size and once after the loop: size 100 and 250 usable receivers give jobs of 100, 100 and
    // 50.
    const auto flush = [&] {
        if (!job.Numbers.isEmpty())
            jobs << job;
        job = {};
    };
    for (const QString& number : receivers.Numbers()) {
        const std::optional<QString> content = receivers.Content(number);
        if (!content || content->trimmed().isEmpty())
            continue;
        const QString element = BuildElement(
            {number}, PrepareContent(*content, kind, lengths.ForCarrier(GetCarrierType(number))));
        if (element.isEmpty())
            continue;
        job.Numbers << number;
        job.Elements += element;
        if (job.Numbers.size() >= size)
            flush();
    }
    flush();
    return jobs;
}

QString TSendTask::ProgressText() const
{
    // Done once answers cover every sent receiver, even with failures; failed only when nothing is
    // pending and a batch failed. Example: Sent 10, Answered 4, one failed batch, none pending
    // gives the failed text.
    if (Sent > 0 && Answered >= Sent)
        return QStringLiteral("发送完毕");
    if (Complete() && FailedBatches > 0)
        return QStringLiteral("发送失败");
    return QStringLiteral("发送%1个").arg(Sent);
}

QString TSendTask::AnsweredText() const
{
    QString text = QStringLiteral("收到回应%1个").arg(Answered);
    if (FailedBatches > 0)
        text += QStringLiteral(",%1批失败").arg(FailedBatches);
    return text;
}

QString TSendTask::IdText() const
{
    QString text = QStringLiteral(",");
    for (qint64 id : Ids)
        text += QString::number(id) + u',';
    return text;
}

int TSendTasks::Add(TSendTask task)
{
    // Pending always starts as a copy of Ids, whatever the caller set, so RowOf finds the row by
    // any of its request ids until that id is answered or failed.
    task.Pending = task.Ids;
    m_rows << std::move(task);
    return int(m_rows.size()) - 1;
}

int TSendTasks::RowOf(qint64 id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].Pending.contains(id))
            return int(i);
    return -1;
}

int TSendTasks::Answer(qint64 id, int count)
{
    const int row = RowOf(id);
    if (row < 0)
        return -1;
    TSendTask& task = m_rows[row];
    task.Pending.removeOne(id);
    // Negative counts add nothing and Answered never passes Sent: Sent 100, Answered 90, count 20
    // gives 100.
    task.Answered = std::min(task.Sent, task.Answered + std::max(0, count));
    return row;
}

int TSendTasks::Fail(qint64 id)
{
    const int row = RowOf(id);
    if (row < 0)
        return -1;
    m_rows[row].Pending.removeOne(id);
    ++m_rows[row].FailedBatches;
    return row;
}

} // namespace sms
