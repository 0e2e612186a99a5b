/*
 * Checks a log writer that stamps each added line with the app clock's time, encodes it in GBK and
 * appends it to a file. The tests cover the line format, the name rule, emptying the file only
 * once it has passed TWriteLog::MaxSize, whole lines from concurrent threads, recreating a deleted
 * file, two writers on one file seen promptly by a reader, and nothing lost at destruction or
 * exit(1). ClockGuard pins the clock so that Line() can build the exact expected bytes, and each
 * test works in its own temporary folder.
 */
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened, such as one not yet created, reads as empty, so ReadWhenIs
    // simply keeps polling.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the file until it holds `expected` (another reader sees the lines without any help
// from the writers), at most ten seconds.
QByteArray ReadWhenIs(const QString& path, const QByteArray& expected)
{
    QDeadlineTimer deadline(10000);
    QByteArray now = readAll(path);
    // On timeout the last content read is returned, so the caller's EXPECT_EQ shows what the file
    // held instead of the expected bytes.
    while (now != expected && !deadline.hasExpired()) {
        std::this_thread::yield();
        now = readAll(path);
    }
    return now;
}

QByteArray Line(const char* text)
{
    // The stamp must match the instant ClockGuard fixes, followed by a tab and a blank before the
    // text, and CR LF after it.
    return gbk::encode(QStringLiteral("2026-03-04 05:06:07\t ") + QString::fromUtf8(text) +
                       QStringLiteral("\r\n"));
}

struct ClockGuard {
    // A manual clock fixed at 2026-03-04 05:06:07, so every line of a test carries the same stamp.
    TManualClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    ClockGuard() { SetAppClock(&clock); }
    // Resetting to nullptr keeps later tests from reaching this guard's clock after it is
    // destroyed.
    ~ClockGuard() { SetAppClock(nullptr); }
};

} // namespace

TEST(WriteLog, LineFormatAndNameRule)
{
    ClockGuard clock;
    QTemporaryDir dir;
    TWriteLog log(dir.filePath("a.logod"));
    log.Add(QStringLiteral("第1次重连"));
    log.Flush();
    EXPECT_EQ(readAll(log.FileName()), gbk::encode(QStringLiteral("2026-03-04 05:06:07\t 第1次重连\r\n")));
    // The name rule drops a trailing ".exe" before adding ".logod", so both program paths map to
    // the same log.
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
        // The file starts at exactly MaxSize bytes before the log opens it.
        f.write(QByteArray(TWriteLog::MaxSize, 'x'));
    }
    TWriteLog log(path);
    log.Add("one"); // exactly at the limit: not cut
    log.Flush();
    // At exactly the limit the file is not emptied: "one" is appended after the MaxSize filler
    // bytes.
    EXPECT_EQ(QFileInfo(path).size(), TWriteLog::MaxSize + Line("one").size());
    log.Add("two"); // past the limit: emptied, then written alone
    log.Flush();
    // Now past the limit, the file is emptied before "two" is written, so "two" is its only line.
    EXPECT_EQ(readAll(path), Line("two"));

    // The same rule line by line when the lines come in one burst, added one by one or
    // together.
    for (const bool together : {false, true}) {
        SCOPED_TRACE(together ? "together" : "one by one");
        {
            QFile f(path);
            // Truncate drops what the previous round left, so each round starts again at exactly
            // MaxSize.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(TWriteLog::MaxSize, 'x'));
        }
        if (together) {
            log.AddLines({QStringLiteral("three"), QStringLiteral("four"), QStringLiteral("five")});
        } else {
            for (const char* text : {"three", "four", "five"})
                log.Add(text);
        }
        log.Flush();
        // Traced: "three" lands at the limit and is kept, which puts the file past it; "four"
        // empties the file, and "five" follows it. AddLines applies the same rule line by line.
        EXPECT_EQ(readAll(path), Line("four") + Line("five"));
    }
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
    log.Flush();
    const QList<QByteArray> lines = readAll(path).split('\n');
    // Splitting on '\n' leaves one empty piece after the final newline, hence the extra element.
    ASSERT_EQ(lines.size(), kThreads * kLines + 1);
    for (int i = 0; i < kThreads * kLines; ++i) {
        const QString text = gbk::decode(lines[i]);
        // The '\r' stays at the end of each piece because only '\n' was split on. The time is not
        // checked here, since no ClockGuard is set.
        ASSERT_TRUE(text.contains(QRegularExpression(QStringLiteral("\t writer\\d-\\d+-中{40}\r$")))) << i;
    }
    // The file is deleted under the open log; the next line must create it again.
    QFile::remove(path);
    log.Add("after");
    log.Flush();
    EXPECT_TRUE(readAll(path).endsWith("\t after\r\n"));
}

// Two logs on one file (another program writing the same log) append whole lines in
// order, and a reader sees them promptly without anyone asking for a flush.
TEST(WriteLog, ASecondWriterAndAReaderSeeTheLinesPromptly)
{
    ClockGuard clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("d.logod");
    TWriteLog first(path);
    TWriteLog second(path);
    first.Add("a1");
    // No Flush is called, so the test relies on lines reaching the file by themselves within
    // ReadWhenIs's ten seconds.
    EXPECT_EQ(ReadWhenIs(path, Line("a1")), Line("a1"));
    second.Add("b1");
    EXPECT_EQ(ReadWhenIs(path, Line("a1") + Line("b1")), Line("a1") + Line("b1"));
    first.Add("a2");
    // The lines of both writers appear in the order they were added.
    EXPECT_EQ(ReadWhenIs(path, Line("a1") + Line("b1") + Line("a2")), Line("a1") + Line("b1") + Line("a2"));
}

// Nothing waiting is lost when the log ends, nor when the program ends with exit(1).
TEST(WriteLog, EndingWritesEverythingThatWaits)
{
    ClockGuard clock;
    QTemporaryDir dir;
    const QString path = dir.filePath("e.logod");
    QByteArray expected;
    {
        // The log is destroyed at the end of this block, and all 500 waiting lines must be in the
        // file afterwards.
        TWriteLog log(path);
        for (int i = 0; i < 500; ++i) {
            const QByteArray text = "line " + QByteArray::number(i);
            log.Add(QString::fromLatin1(text));
            expected += Line(text.constData());
        }
    }
    EXPECT_EQ(readAll(path), expected);

    const QString exitPath = dir.filePath("f.logod");
    // The body runs in a child process. std::exit runs the destructors of static objects but not
    // of locals, so the static log gets its chance to write what waits.
    EXPECT_EXIT(
        {
            static TWriteLog log(exitPath);
            for (int i = 0; i < 500; ++i)
                log.Add(QStringLiteral("at exit"));
            std::exit(1);
        },
        testing::ExitedWithCode(1), "");
    // The parent reads the file the child wrote before exiting.
    EXPECT_EQ(readAll(exitPath).count("\t at exit\r\n"), 500);
}
