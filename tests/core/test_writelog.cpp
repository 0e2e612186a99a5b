#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ClockGuard {
    TManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    ClockGuard() { SetAppClock(&clock); }
    ~ClockGuard() { SetAppClock(nullptr); }
};

} // namespace

TEST(WriteLog, LineFormatAndNameRule)
{
    ClockGuard clock;
    QTemporaryDir dir;
    TWriteLog log(dir.filePath("a.logod"));
    log.Add(QStringLiteral("第1次重连"));
    EXPECT_EQ(readAll(log.FileName()), gbk::encode(QStringLiteral("2026-03-04 05:06:07\t 第1次重连\r\n")));
    EXPECT_EQ(TWriteLog::LogNameFor("/opt/tavimo/tavimouc"), "/opt/tavimo/tavimouc.logod");
    EXPECT_EQ(TWriteLog::LogNameFor("/opt/tavimo/tavimouc.exe"), "/opt/tavimo/tavimouc.logod");
}

TEST(WriteLog, EmptiedOnlyAfterPassingTheLimit)
{
    ClockGuard clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("b.logod");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(TWriteLog::MaxSize, 'x'));
    }
    TWriteLog log(path);
    const QByteArray line = gbk::encode(QStringLiteral("2026-03-04 05:06:07\t one\r\n"));
    log.Add("one"); // exactly at the limit: not cut
    EXPECT_EQ(QFileInfo(path).size(), TWriteLog::MaxSize + line.size());
    log.Add("two"); // past the limit: emptied, then written alone
    EXPECT_EQ(readAll(path), gbk::encode(QStringLiteral("2026-03-04 05:06:07\t two\r\n")));
}

TEST(WriteLog, ConcurrentWritersProduceWholeLinesAndDeletionRecreates)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.logod");
    TWriteLog log(path);
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                log.Add(QStringLiteral("writer%1-%2-%3").arg(t).arg(i).arg(QString(40, QChar(u'中'))));
        });
    for (auto& th : threads)
        th.join();
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    for (int i = 0; i < kThreads * kLines; ++i) {
        const QString text = gbk::decode(lines[i]);
        ASSERT_TRUE(text.contains(QRegularExpression(QStringLiteral("\t writer\\d-\\d+-中{40}\r$")))) << i;
    }
    QFile::remove(path);
    log.Add("after");
    EXPECT_TRUE(readAll(path).endsWith("\t after\r\n"));
}
