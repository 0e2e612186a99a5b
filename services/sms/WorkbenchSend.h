#pragma once
// The rules of the SMS workbench's sending without the window: the checks of a send in their
// order, the cutting into requests of at most 100 numbers (one element per carrier class for a
// mass send, one per number for per-number sends), and the task rows the answers fill in.
#include "services/sms/SingleSms.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

class TReceivers;

namespace sms {

// What the workbench holds when the user sends.
struct TWorkbenchForm {
    bool Offline = false;
    QString Text; // the editor's text
    bool Scheduled = false;
    QDateTime At;
    QDateTime Now;
    int Receivers = 0;
    int KindIndex = 0; // 0 普通短信, 1 语音短信, 2 超长短信
    bool VoiceEnabled = false;
    bool LongEnabled = false;
};

enum class TWorkbenchFocus { None, Editor, Receivers };

struct TWorkbenchCheck {
    QString Message; // empty: the send may go on
    TWorkbenchFocus Focus = TWorkbenchFocus::None;
    QString Content; // the trimmed text with double quotes turned into single quotes
    int Kind = KindNormal;
};

// The checks before any merge or per-receiver test, in their order.
TWorkbenchCheck CheckWorkbenchSend(const TWorkbenchForm& form);

// The first receiver, in list order, without content or with a blank one; empty when all have one.
QString FirstWithoutContent(const TReceivers& receivers);

// One request of a send.
struct TBatchJob {
    QStringList Numbers;
    QString Elements;
};

constexpr int BatchSize = 100;

// One content to all: per batch of up to 100 receivers, one element per carrier class
// (China Mobile, China Unicom, PHS) with the content prepared for its part length.
QList<TBatchJob> MassBatches(const QStringList& numbers, const QString& content, int kind,
                             const TPartLengths& lengths, int size = BatchSize);
// Each receiver its own content: one element per number, up to 100 numbers a request.
// Receivers without content are left out.
QList<TBatchJob> PerNumberBatches(const TReceivers& receivers, int kind, const TPartLengths& lengths,
                                  int size = BatchSize);

// One row of the task list.
struct TSendTask {
    QString Caption;       // 任务描述
    QString Content;       // 发送内容
    QTime Start;           // 开始时间
    QList<qint64> Pending; // requests not answered yet
    QList<qint64> Ids;     // every request of the task
    int Sent = 0;
    int Answered = 0;
    int FailedBatches = 0;

    bool Complete() const { return Pending.isEmpty(); }
    QString ProgressText() const; // 发送进度
    QString AnsweredText() const; // 完成程度
    QString IdText() const;       // "," + each id + ","
};

class TSendTasks {
public:
    int Add(TSendTask task);
    // An answer of request id for count receivers: the row changed, or -1 when no row waits for it.
    int Answer(qint64 id, int count);
    // Request id failed (no answer will come): the row marked, or -1.
    int Fail(qint64 id);
    const QList<TSendTask>& Rows() const { return m_rows; }

private:
    int RowOf(qint64 id) const;
    QList<TSendTask> m_rows;
};

} // namespace sms
