// The SMS workbench without its window: the number scanner's automata, the receiver list and
// its loaders, the send checks, batches and task rows, the personalised merge against a real
// account database, the per-row spreadsheet messages and the phrase library.
#include "core/PhoneNumber.h"
#include "core/QvDb.h"
#include "core/u_Utils.h"
#include "services/sms/MergeMessages.h"
#include "services/sms/NumberReader.h"
#include "services/sms/Phrases.h"
#include "services/sms/ReceiverLoad.h"
#include "services/sms/ReceiverTree.h"
#include "services/sms/Receivers.h"
#include "services/sms/RowMessages.h"
#include "services/sms/WorkbenchSend.h"
#include "services/sms/w_phrases.h"
#include "tests/support/client/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Each case pairs an input text with the numbers the scanner must report, in the order found.
TEST(NumberReader, TheAutomataTable)
{
    struct Case {
        const char* text;
        QStringList found;
    } const cases[] = {
        {"", {}},
        {"abc13812345678xyz", {"13812345678"}},
        {"13812345678", {"13812345678"}},
        {"tel:13812345678,13912345678.", {"13812345678", "13912345678"}},
        // A mobile number followed by digits gives its first 11; the rest is scanned afresh.
        {"1381234567899", {"13812345678"}},
        // A "1" in front hides it: the second "1" fails position 2 and is not retried.
        {"113812345678", {}},
        // Fixed-line: 11 characters before a non-digit or the end, 12 before a digit.
        {"02112345678x", {"02112345678"}},
        {"02112345678", {"02112345678"}},
        {"021123456789", {"021123456789"}},
        {"0211234567891", {"021123456789"}},
        // A "0" in front of a mobile number: the mobile first, then the 12-digit fixed line.
        {"013812345678", {"13812345678", "013812345678"}},
        // A "0" in front of a fixed-line number hides it.
        {"0021123456789", {}},
        // The last "0" of a mobile number begins a fixed-line number.
        {"138123456702112345678", {"13812345670", "02112345678"}},
        {"138 1234 5678 / 021-12345678 / 1381234567", {}},
        {"13812345678 and 13812345678", {"13812345678", "13812345678"}},
    };
    // A fresh reader is used for every case, so no state carries over between inputs.
    for (const Case& c : cases) {
        TQvStringReader reader;
        int finished = 0;
        // The finish callback must run exactly once per Execute, even for empty input.
        reader.SetOnFinish([&](TQvTool&) { ++finished; });
        reader.SetData(QString::fromUtf8(c.text));
        reader.Execute();
        EXPECT_EQ(reader.Numbers, c.found) << c.text;
        // FoundCount must agree with the number of entries in Numbers.
        EXPECT_EQ(reader.FoundCount, c.found.size()) << c.text;
        EXPECT_EQ(finished, 1) << c.text;
    }
}

TEST(NumberReader, TextsAndRateLimitedProgress)
{
    // TickCount is replaced with a clock that never moves, so the three numbers all fall within
    // one 200 ms window and produce a single progress call.
    TQvStringReader reader;
    quint64 now = 1000;
    reader.TickCount = [&] { return now; };
    int progress = 0;
    reader.OnProgress = [&](TQvTool&) { ++progress; };
    EXPECT_EQ(reader.GetStateText(), QStringLiteral("等待执行"));
    reader.SetData(QStringLiteral("13812345678 13912345678 13712345678"));
    reader.Execute();
    EXPECT_EQ(progress, 1); // three numbers within 200 ms: one progress call
    EXPECT_EQ(reader.GetCountText(), QStringLiteral("号码总数:3"));
    EXPECT_EQ(reader.GetStateText(), QStringLiteral("执行完毕"));
    EXPECT_EQ(reader.GetPercentText(), QStringLiteral("100%"));
    // The data size is 35 bytes: three 11-digit numbers plus two spaces.
    EXPECT_EQ(reader.GetSizeText(), QStringLiteral("数据总量: 35字节"));
    reader.Total = 2048;
    // Setting Total to 2048 shows the K form: 2048 / 1024 = 2, written with three decimals.
    EXPECT_EQ(reader.GetSizeText(), QStringLiteral("数据总量: 2.000K字节"));
}

TEST(Receivers, OrderedWithoutDuplicatesAndLoaders)
{
    TReceivers r;
    // Add returns false for a number already present and keeps the first one.
    EXPECT_TRUE(r.Add(QStringLiteral("13812345678")));
    EXPECT_FALSE(r.Add(QStringLiteral("13812345678")));
    EXPECT_TRUE(r.Add(QStringLiteral("02112345678")));
    EXPECT_EQ(r.Numbers(), (QStringList{"13812345678", "02112345678"}));
    r.SetContent(QStringLiteral("02112345678"), QStringLiteral("x"));
    EXPECT_TRUE(r.Remove(QStringLiteral("02112345678")));
    // Removing a number also drops the content set for it, so Content gives nothing afterwards.
    EXPECT_FALSE(r.Content(QStringLiteral("02112345678")));
    EXPECT_EQ(r.Count(), 1);
    // Removing a batch at once keeps the order of the rest and drops their contents.
    for (const char* n : {"13800000001", "13800000002", "13800000003"})
        r.Add(QString::fromLatin1(n));
    r.SetContent(QStringLiteral("13800000002"), QStringLiteral("y"));
    // The count returned covers only numbers that were present: 13899999999 was never added, so 2
    // of the 3 go.
    EXPECT_EQ(r.Remove(QStringList{"13800000002", "13812345678", "13899999999"}), 2);
    EXPECT_EQ(r.Numbers(), (QStringList{"13800000001", "13800000003"}));
    EXPECT_FALSE(r.Content(QStringLiteral("13800000002")));
    // A removed number can be added again as new.
    EXPECT_TRUE(r.Add(QStringLiteral("13812345678")));

    // A numbers file with a blank line, letters, a repeat and CR LF line ends.
    EXPECT_EQ(sms::NumbersOfLines(QStringLiteral("13812345678\r\n\r\nabc\r\n13812345678\r\n1381234567\n")),
              (QStringList{"13812345678", "13812345678"}));
    // Lone CR line ends, a 12-digit fixed line, a number-sized line that is not one, no last line end.
    EXPECT_EQ(sms::NumbersOfLines(QStringLiteral("021123456789\r1381234567a\r13912345678")),
              (QStringList{"021123456789", "13912345678"}));
    // The file's bytes give the same numbers as its decoded text; a UTF-8 mark is skipped and
    // code page 936 text around the numbers leaves them alone.
    for (const char* text :
         {"13812345678\r\n\r\nabc\r\n13812345678\r\n1381234567\n", "021123456789\r1381234567a\r13912345678",
          "\xEF\xBB\xBF"
          "13812345678\n",
          "001234567890\n11234567890\n\xE5\xBC\xA0\n0213456789012\n",
          "\xD5\xC5\xC8\xFD\r\n13712345678\r\n"}) {
        // Read as bytes or as decoded text, the lines must give the same numbers. The UTF-8 mark
        // is stripped only on the text side, so the bytes path has to skip it by itself.
        const QByteArray bytes(text);
        EXPECT_EQ(sms::NumbersOfLines(bytes), sms::NumbersOfLines(QString::fromUtf8(
                                                  bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes)))
            << text;
    }
    // A code page 936 line that is not a number is dropped, and the number after it is still read.
    EXPECT_EQ(sms::NumbersOfLines(QByteArray("\xD5\xC5\xC8\xFD\r\n13712345678\r\n")),
              QStringList{"13712345678"});
    // A numbers file is read a block at a time: numbers, line ends and an over-long line across
    // the blocks' seams give what the whole text gives; a UTF-16 file is decoded whole.
    QTemporaryDir folder;
    // fileLines writes the bytes to a file and reads them back through ReadNumberLines. A failed
    // read becomes the marker list {"unreadable"}, so it shows up as a visible mismatch.
    const auto fileLines = [&](const QByteArray& bytes) {
        const QString path = folder.filePath(QStringLiteral("numbers.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        return sms::ReadNumberLines(path).value_or(QStringList{"unreadable"});
    };
    // The seams tested are at 65536 and 131072 bytes into the file.
    for (const qsizetype seam : {qsizetype(1) << 16, qsizetype(2) << 16}) {
        for (const QByteArray& around : {QByteArray("13812345678\r\n"), QByteArray("021123456789\n"),
                                         QByteArray("\r\n13912345678\r"), QByteArray("1381234567812\n")}) {
            // Stepping cut by 3 starts the around text at different offsets before the seam, so a
            // number, a line end or an over-long line each straddle it in turn.
            for (qsizetype cut = 0; cut <= around.size(); cut += 3) {
                QByteArray bytes = "\xEF\xBB\xBF";
                // The filler is made of 12-byte number lines after the mark. Truncating at seam -
                // cut may cut a filler line in two, and the text side sees exactly the same cut.
                while (bytes.size() < seam - cut)
                    bytes += "13700000000\n";
                bytes.truncate(seam - cut);
                bytes += around + "13600000000";
                // The expected numbers come from the whole text without its 3-byte mark, read in
                // one go.
                EXPECT_EQ(fileLines(bytes), sms::NumbersOfLines(QString::fromUtf8(bytes.mid(3))))
                    << seam << ' ' << around.constData() << ' ' << cut;
            }
        }
    }
    // The length 24 is passed explicitly because the UTF-16 bytes contain zeros, which would end a
    // C string early.
    EXPECT_EQ(fileLines(QByteArray("\xFF\xFE"
                                   "1\0"
                                   "3\0"
                                   "8\0"
                                   "1\0"
                                   "2\0"
                                   "3\0"
                                   "4\0"
                                   "5\0"
                                   "6\0"
                                   "7\0"
                                   "8\0",
                                   24)),
              QStringList{"13812345678"});
    // Digit strings are told apart by their length too; other texts without regard to case.
    TReceivers keys;
    // Digit strings that differ only in leading zeros or length are all distinct keys. Of the
    // texts with letters, those differing only in case count as one key.
    for (const char* n : {"123", "0123", "00123", "Ab1", "1234567890123456", "12345678901234567"})
        EXPECT_TRUE(keys.Add(QString::fromLatin1(n))) << n;
    for (const char* n : {"0123", "aB1", "1234567890123456"})
        EXPECT_FALSE(keys.Add(QString::fromLatin1(n))) << n;
    // "00123" and "AB1", which matches "Ab1", are removed. The second "AB1" finds nothing left,
    // and "7" was never present, so the count is 2.
    EXPECT_EQ(keys.Remove(QStringList{"00123", "AB1", "AB1", "7"}), 2);
    EXPECT_EQ(keys.Numbers(), (QStringList{"123", "0123", "1234567890123456", "12345678901234567"}));
    EXPECT_TRUE(keys.Contains(QStringLiteral("12345678901234567")));
    EXPECT_FALSE(keys.Contains(QStringLiteral("00123")));

    // One-to-one lines: tab or blank, content trimmed with its blanks, quotes made single.
    const QList<sms::TNumberContent> rows = sms::OneToOneLines(
        QStringLiteral("13812345678\t 你好 王 先生 \n13912345678\n12345 text\n13712345678 say \"hi\""));
    // The line with no content and the line starting with a 5-digit entry are dropped. Content is
    // trimmed at its ends only, and double quotes become single ones.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (sms::TNumberContent{"13812345678", "你好 王 先生"}));
    EXPECT_EQ(rows[1], (sms::TNumberContent{"13712345678", "say 'hi'"}));
    // Lines another window sends are checked.
    EXPECT_EQ(sms::CheckedLines(QStringLiteral("13812345678\r\nnot a number\r\n\r\n021-12345678")),
              (QStringList{"13812345678", "02112345678"}));
    // A 10-digit string is not taken as a number.
    EXPECT_TRUE(sms::NumbersInText(QStringLiteral("1381234567")).isEmpty());
    // Cells split on tabs and lines; an empty leading cell stays empty and the final line end adds
    // no row.
    EXPECT_EQ(sms::TabCells(QStringLiteral("a\tb\n\tc\n")), (QList<QStringList>{{"a", "b"}, {"", "c"}}));
    // LowerCaptionCount lowers the count in parentheses by the amount given and leaves a caption
    // with no count unchanged. BatchCaption replaces the count outright.
    EXPECT_EQ(sms::LowerCaptionCount(QStringLiteral("客户(3)"), 1), QStringLiteral("客户(2)"));
    EXPECT_EQ(sms::LowerCaptionCount(QStringLiteral("客户"), 1), QStringLiteral("客户"));
    EXPECT_EQ(sms::BatchCaption(QStringLiteral("客户(12)"), 3), QStringLiteral("客户(3)"));
}

// The tree over mixed rows: a typed entry shows its text, numbers added after a batch, a batch
// whose place moves when a row before it goes, and a loaded list shown as it is.
TEST(Receivers, ANumbersFileInAnyEncodingItCanBeToldIsReadOrSaysItHasNone)
{
    // UTF-16 and UTF-32 without a mark give their numbers to the workbench's file reader and to
    // the candidates' number reader; a file that gives no number says so.
    QTemporaryDir folder;
    const QString text = QStringLiteral("张三 13812345678\r\n李四 13912345678\r\n");
    int n = 0;
    // Each encoding writes the same two numbers. The file-reading path must find them with no byte
    // order mark to go on.
    for (const char* encoding : {"UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "UTF-8", "GBK"}) {
        SCOPED_TRACE(encoding);
        const QString path = folder.filePath(QStringLiteral("n%1.txt").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QStringEncoder encoder(encoding);
        file.write(encoder.encode(QStringLiteral("13812345678\r\n13912345678\r\n")));
        file.close();
        // sms::ReadNumberFile returns receivers and errors. The unqualified ReadNumberFile further
        // down returns the file's decoded text.
        const sms::TReceiverLoad load = sms::ReadNumberFile(path);
        EXPECT_EQ(load.Receivers.Numbers(), (QStringList{"13812345678", "13912345678"}));
        EXPECT_TRUE(load.Errors.isEmpty()) << load.Errors.join(u' ').toStdString();

        QFile named(path);
        ASSERT_TRUE(named.open(QIODevice::WriteOnly | QIODevice::Truncate));
        named.write(encoder.encode(text));
        named.close();
        QString read, error;
        ASSERT_TRUE(ReadNumberFile(path, &read, &error)) << error.toStdString();
        // The decoded text must match what was written exactly, names and CR LF line ends
        // included.
        EXPECT_EQ(read, text);
    }
    const QString none = folder.filePath(QStringLiteral("none.txt"));
    QFile file(none);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no numbers here\r\n");
    file.close();
    const sms::TReceiverLoad load = sms::ReadNumberFile(none);
    EXPECT_TRUE(load.Receivers.IsEmpty());
    // A file with no number yields no receivers and one error naming the file.
    EXPECT_EQ(load.Errors, QStringList{QStringLiteral("文件中没有找到号码: none.txt")});
}

TEST(ReceiverTree, MixedRowsRemoveAndALoadedList)
{
    TReceiverTree tree;
    tree.AddNumbers({"13800000001"});
    // AddNumber shows its first argument as the row's text and keeps the second as the number.
    tree.AddNumber(QStringLiteral("138-0000-0002"), QStringLiteral("13800000002"));
    tree.AddBatch(QStringLiteral("客户(2)"), {"13800000003", "13800000004"});
    tree.AddNumbers({"13800000005", "13800000006"});
    ASSERT_EQ(tree.rowCount(), 5);
    const auto text = [&](int row, const QModelIndex& parent = {}) {
        return tree.index(row, 0, parent).data().toString();
    };
    EXPECT_EQ(text(0), QStringLiteral("13800000001"));
    EXPECT_EQ(text(1), QStringLiteral("138-0000-0002"));
    EXPECT_EQ(tree.Number(tree.index(1, 0)), QStringLiteral("13800000002"));
    EXPECT_EQ(text(4), QStringLiteral("13800000006"));
    // Plain numbers are flagged as never having children. The batch row is not flagged and does
    // have children.
    EXPECT_TRUE(tree.index(4, 0).flags() & Qt::ItemNeverHasChildren);
    EXPECT_FALSE(tree.index(2, 0).flags() & Qt::ItemNeverHasChildren);
    EXPECT_TRUE(tree.hasChildren(tree.index(2, 0)));
    EXPECT_FALSE(tree.hasChildren(tree.index(3, 0)));

    // The typed entry goes: the batch moves up a row, and its rows still find it as parent.
    EXPECT_EQ(tree.Remove(tree.index(1, 0)), QStringList{"13800000002"});
    const QModelIndex batch = tree.index(1, 0);
    EXPECT_EQ(batch.data().toString(), QStringLiteral("客户(2)"));
    const QModelIndex child = tree.index(1, 0, batch);
    // After the row above it goes, the batch's child still maps back to the batch's new index.
    EXPECT_EQ(tree.parent(child), batch);
    EXPECT_EQ(child.data(TReceiverTree::NumberRole).toString(), QStringLiteral("13800000004"));
    EXPECT_EQ(tree.Remove(child), QStringList{"13800000004"});
    // Removing one child lowers the count in the batch caption from 2 to 1.
    EXPECT_EQ(tree.index(1, 0).data().toString(), QStringLiteral("客户(1)"));
    EXPECT_EQ(tree.Remove(tree.index(1, 0)), QStringList{"13800000003"});
    EXPECT_EQ(text(1), QStringLiteral("13800000005"));
    // An index past the last row removes nothing and returns an empty list.
    EXPECT_TRUE(tree.Remove(tree.index(9, 0)).isEmpty());

    // A loaded list: each number once, the tree's rows are the receivers' own strings.
    sms::TReceiverLoad load = sms::LoadNumbers({"13800000007", "", "13800000008", "13800000007"});
    // LoadNumbers drops the empty string and the repeated number, keeping first-seen order.
    EXPECT_EQ(load.Receivers.Numbers(), (QStringList{"13800000007", "13800000008"}));
    // Replace takes over the loaded nodes, and the rows show the receivers' own strings.
    tree.Replace(std::move(load.Nodes));
    ASSERT_EQ(tree.rowCount(), 2);
    EXPECT_EQ(text(1), QStringLiteral("13800000008"));
    EXPECT_TRUE(tree.index(0, 0).flags() & Qt::ItemNeverHasChildren);
    tree.AddNumber(QStringLiteral("021 1234 5678"), QStringLiteral("02112345678"));
    EXPECT_EQ(text(2), QStringLiteral("021 1234 5678"));
    // The row added afterwards goes into the tree only; the loaded receivers keep their two
    // numbers.
    EXPECT_EQ(load.Receivers.Numbers(), (QStringList{"13800000007", "13800000008"})); // shared, not changed
}

TEST(WorkbenchSend, ChecksInOrder)
{
    sms::TWorkbenchForm ok;
    ok.Text = QStringLiteral(" say \"hi\" ");
    ok.Receivers = 1;
    ok.Now = QDateTime(QDate(2026, 1, 1), QTime(10, 0));
    ok.VoiceEnabled = ok.LongEnabled = true;
    // The base form passes. Its content is trimmed, with double quotes made single.
    const sms::TWorkbenchCheck passed = sms::CheckWorkbenchSend(ok);
    EXPECT_TRUE(passed.Message.isEmpty());
    EXPECT_EQ(passed.Content, QStringLiteral("say 'hi'"));

    struct Case {
        std::function<void(sms::TWorkbenchForm&)> change;
        QString message;
    } const cases[] = {
        {[](auto& f) { f.Offline = true; }, QStringLiteral("请先上线")},
        {[](auto& f) { f.Text = QStringLiteral("  "); }, QStringLiteral("请输入发送内容")},
        {[](auto& f) {
             f.Scheduled = true;
             f.At = f.Now.addSecs(-1);
         },
         QStringLiteral("定时时间不能小于当前时间")},
        {[](auto& f) {
             f.Scheduled = true;
             f.At = f.Now;
         },
         {}},
        {[](auto& f) { f.Receivers = 0; }, QStringLiteral("没有填写发送号码")},
        {[](auto& f) { f.Text = QString(540, u'a'); }, {}},
        {[](auto& f) { f.Text = QString(541, u'a'); }, QStringLiteral("内容不能超过540个字")},
        {[](auto& f) {
             f.KindIndex = 1;
             f.Text = QString(290, u'a');
         },
         {}},
        {[](auto& f) {
             f.KindIndex = 1;
             f.Text = QString(300, u'a');
         },
         QStringLiteral("语音短信不得超过290个字.")},
        {[](auto& f) {
             f.KindIndex = 1;
             f.VoiceEnabled = false;
         },
         QStringLiteral("请先联系管理员开通语音短信")},
        {[](auto& f) {
             f.KindIndex = 2;
             f.Text = QString(241, u'a');
         },
         QStringLiteral("超长短信不得超过240个字.")},
        {[](auto& f) {
             f.KindIndex = 2;
             f.LongEnabled = false;
         },
         QStringLiteral("请先联系管理员开通超长短信")},
    };
    // Each case changes a fresh copy of the passing form, so each message comes from that one
    // change alone. The boundaries are 540 characters for normal text, 290 for voice and 240 for
    // long. A schedule equal to the current time passes, while one second earlier fails.
    for (const Case& c : cases) {
        sms::TWorkbenchForm f = ok;
        c.change(f);
        EXPECT_EQ(sms::CheckWorkbenchSend(f).Message, c.message) << c.message.toStdString();
    }
}

// Elements counts submitted elements by how often their opening tag text occurs.
int Elements(const QString& text)
{
    return int(text.count(QStringLiteral("<提交短信")));
}

TEST(WorkbenchSend, BatchesOfAHundredAndTaskRows)
{
    // The prefix lists are cleared so the carrier of each test number does not depend on other
    // tests.
    SetCarrierPrefixLists({}, {}, {});
    QStringList numbers;
    for (int i = 0; i < 250; ++i)
        numbers << QStringLiteral("1380000%1").arg(i, 4, 10, QLatin1Char('0'));
    const QList<sms::TBatchJob> jobs = sms::MassBatches(numbers, QStringLiteral("hi"), sms::KindNormal, {});
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0].Numbers.size(), 100);
    EXPECT_EQ(jobs[2].Numbers.size(), 50);
    // All numbers in a batch share one carrier, so the batch needs a single element.
    EXPECT_EQ(Elements(jobs[0].Elements), 1); // all China Mobile
    EXPECT_EQ(sms::MassBatches(numbers.mid(0, 200), QStringLiteral("hi"), sms::KindNormal, {}).size(), 2);
    const QStringList mixed{"13800000001", "13000000001", "02112345678"};
    const QString elements = sms::MassBatches(mixed, QStringLiteral("hi"), sms::KindNormal, {})[0].Elements;
    // One number per carrier gives three elements, in the order mobile, Unicom, then the fixed
    // line.
    ASSERT_EQ(Elements(elements), 3);
    EXPECT_LT(elements.indexOf(QStringLiteral("13800000001")),
              elements.indexOf(QStringLiteral("13000000001")));
    EXPECT_LT(elements.indexOf(QStringLiteral("13000000001")),
              elements.indexOf(QStringLiteral("02112345678")));

    TReceivers own;
    for (const QString& n : numbers.mid(0, 150)) {
        own.Add(n);
        own.SetContent(n, QStringLiteral("to ") + n);
    }
    // Each receiver carries its own content, so every number gets its own element: 150 numbers
    // make 2 batches, the first with 100 elements.
    const QList<sms::TBatchJob> perNumber = sms::PerNumberBatches(own, sms::KindNormal, {});
    ASSERT_EQ(perNumber.size(), 2);
    EXPECT_EQ(Elements(perNumber[0].Elements), 100);

    sms::TSendTasks tasks;
    sms::TSendTask task;
    task.Sent = 150;
    task.Ids = {7, 8};
    tasks.Add(task);
    sms::TSendTask second = task;
    second.Ids = {9};
    tasks.Add(second);
    // Answer returns the row index of the task holding the id, 0 for the first task here. It
    // returns -1 for an id already answered and for an unknown id such as 42.
    EXPECT_EQ(tasks.Answer(8, 100), 0);
    EXPECT_EQ(tasks.Answer(8, 100), -1); // answered already
    EXPECT_EQ(tasks.Answer(7, 49), 0);
    EXPECT_EQ(tasks.Rows()[0].ProgressText(), QStringLiteral("发送150个"));
    // The first task's answers add up across its ids: 100 + 49 = 149 of the 150 sent.
    EXPECT_EQ(tasks.Rows()[0].AnsweredText(), QStringLiteral("收到回应149个"));
    // Fail returns the row of the task holding id 9, which is row 1. With no id answered, that
    // task reads as failed.
    EXPECT_EQ(tasks.Fail(9), 1);
    EXPECT_EQ(tasks.Rows()[1].ProgressText(), QStringLiteral("发送失败"));
    EXPECT_EQ(tasks.Rows()[1].AnsweredText(), QStringLiteral("收到回应0个,1批失败"));
    EXPECT_EQ(tasks.Answer(42, 1), -1);

    sms::TSendTasks done;
    task.Ids = {1, 2};
    done.Add(task);
    done.Answer(1, 100);
    done.Answer(2, 50);
    // Once every id of a task has answered, the row reads as finished. The ids are listed wrapped
    // in commas.
    EXPECT_EQ(done.Rows()[0].ProgressText(), QStringLiteral("发送完毕"));
    EXPECT_EQ(done.Rows()[0].IdText(), QStringLiteral(",1,2,"));
}

class Merge : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    // Each test prepares its own account database under "merge" and opens the user connection that
    // customer() writes through.
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("merge")));
        ASSERT_TRUE(db->OpenUser());
    }
    void customer(const QString& mobile, const QString& name, int sex, const QVariant& birthday)
    {
        ASSERT_GE(
            db->ExecSQL(db->UserConnection,
                        QStringLiteral("insert into 用户表(手机, 姓名, 性别, 生日) values (?, ?, ?, ?)"),
                        {mobile, name, sex, birthday}),
            1);
    }
};

TEST_F(Merge, FillsFromEachReceiversRowAndNeverFromTheText)
{
    customer(QStringLiteral("13800000001"), QStringLiteral("王"), 1, QStringLiteral("1980-03-05 00:00:00"));
    // A name containing quotes and SQL text is stored as data. The merge must copy it into the
    // message exactly as it is.
    customer(QStringLiteral("13800000002"), QStringLiteral("李'; drop table 用户表;--"), 0, QVariant());
    TReceivers r;
    for (const char* n : {"13800000001", "13800000002", "13800000003"})
        r.Add(QString::fromLatin1(n));
    // The merge reads each receiver's row through the user connection, limited to the fields the
    // admin field list allows.
    const sms::TMergeSource source{db.get(), db->UserConnection, sms::MergeFields(db->FieldsAdmin()), 2};
    ASSERT_TRUE(sms::HasFieldPlaceholder(QStringLiteral("x[姓名]"), source.Fields));
    const QString content = QStringLiteral("您好[姓名][性别],生日[生日] [未知] ' \" [姓名");
    EXPECT_EQ(sms::MergeMessages(r, content, source), 0);
    // Sex 1 gives 女士 and sex 0 gives 先生. A stored birthday is printed without leading zeros, as
    // 1980-3-5. An unknown placeholder, an unclosed bracket and the quotes stay as typed.
    EXPECT_EQ(r.Content(QStringLiteral("13800000001")),
              QStringLiteral("您好王女士,生日1980-3-5 [未知] ' \" [姓名"));
    // A null birthday leaves its placeholder empty.
    EXPECT_EQ(r.Content(QStringLiteral("13800000002")),
              QStringLiteral("您好李'; drop table 用户表;--先生,生日 [未知] ' \" [姓名"));
    EXPECT_EQ(r.Content(QStringLiteral("13800000003")), content); // not in the address book
    // The table still holds exactly two rows, so merging the second customer's name ran no
    // statement against the table.
    EXPECT_EQ(
        db->Query(db->UserConnection, QStringLiteral("select count(*) from 用户表")).rows.front().value(0),
        2);
}

TEST(RowMessages, TemplateColumnsTicksAndCollect)
{
    sms::TRowMessages rows;
    // Cells are given per row: the number, then further columns addressed as [B], [C], and so on.
    rows.SetCells(
        {{"13800000001", "hello [C]", "王"}, {"13800000002", ""}, {"bad", "x"}, {"13800000003", "[A]"}});
    // The column count is that of the widest row.
    EXPECT_EQ(rows.ColumnCount(), 3);
    // A row's own content cell is used as written; [C] inside it is not filled in.
    EXPECT_EQ(rows.ContentOf(0), QStringLiteral("hello [C]")); // a cell is not filled in again
    rows.Template = QStringLiteral("[B]/[C]/[D]");
    // The template appends to the row's content: [C] takes this row's "王", and [D], beyond the
    // row's cells, stays as typed.
    EXPECT_EQ(rows.ContentOf(0), QStringLiteral("hello [C]/王/[D]"));
    rows.Template = QStringLiteral("[B]");
    EXPECT_FALSE(rows.Usable(1)); // empty content
    EXPECT_FALSE(rows.Usable(2)); // bad number
    rows.SetTicked(3, false);
    // Row 1 has empty content, row 2 a bad number and row 3 is unticked, so only row 0 is
    // collected.
    EXPECT_EQ(rows.Collect(), (QList<sms::TNumberContent>{{"13800000001", "hello [C]"}}));
    rows.InvertTicks();
    // After inverting the ticks, only row 3 is both ticked and usable.
    EXPECT_EQ(rows.Collect(), (QList<sms::TNumberContent>{{"13800000003", "[A]"}}));
    QStringList wide;
    for (int i = 0; i < 30; ++i)
        wide << QString::number(i);
    rows.SetCells({wide});
    // Thirty columns are capped at 26, the letters A to Z that a template can address.
    EXPECT_EQ(rows.ColumnCount(), 26);
}

class PhraseLibrary : public ::testing::Test, protected clienttest::TAccountDb {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Prepare(QStringLiteral("phr")));
        // The phrases live on the shared connection, pointed at data.mdb in the prepared data
        // folder.
        db->SharedConnection =
            TQvDatabase::ConnectionStringFor(AppPaths().DataDir + QStringLiteral("data.mdb"));
    }
};

TEST_F(PhraseLibrary, CategoriesPhrasesAndQuotedNames)
{
    sms::TPhrases phrases(*db, db->SharedConnection);
    // Prepare makes the store ready; on a new store the single category is 生日祝福.
    ASSERT_TRUE(phrases.Prepare());
    EXPECT_EQ(phrases.Categories(), QStringList{"生日祝福"});
    EXPECT_EQ(phrases.AddCategory(QStringLiteral("常用_旧")), sms::TNameCheck::Ok);
    const QString quoted = QStringLiteral("节日' or '1'='1");
    // A name containing quotes and SQL text is accepted as an ordinary name. Adding it again
    // reports Exists, and a blank name reports Empty.
    EXPECT_EQ(phrases.AddCategory(quoted), sms::TNameCheck::Ok);
    EXPECT_EQ(phrases.AddCategory(quoted), sms::TNameCheck::Exists);
    EXPECT_EQ(phrases.AddCategory(QStringLiteral("  ")), sms::TNameCheck::Empty);
    ASSERT_TRUE(phrases.AddPhrase(quoted, QStringLiteral("新年快乐")));
    ASSERT_TRUE(phrases.AddPhrase(QStringLiteral("生日祝福"), QStringLiteral("生日快乐")));
    // Renaming onto an existing category is refused with Exists. The phrases follow a successful
    // rename to the new name.
    EXPECT_EQ(phrases.RenameCategory(quoted, QStringLiteral("生日祝福")), sms::TNameCheck::Exists);
    EXPECT_EQ(phrases.RenameCategory(quoted, QStringLiteral("节日")), sms::TNameCheck::Ok);
    QList<sms::TPhrase> list = phrases.Phrases(QStringLiteral("节日"));
    ASSERT_EQ(list.size(), 1);
    phrases.CountUse(list[0].Id);
    // CountUse raises the phrase's use count, which reads back as the text "1".
    EXPECT_EQ(phrases.Phrases(QStringLiteral("节日"))[0].Count, QStringLiteral("1"));
    EXPECT_TRUE(phrases.SavePhrase(list[0].Id, QStringLiteral("春节快乐")));
    EXPECT_EQ(phrases.Phrases(QStringLiteral("节日"))[0].Text, QStringLiteral("春节快乐"));
    // Prepare runs again and drops the categories prefixed "常用_", leaving the two others.
    phrases.Prepare(); // the next opening drops "常用_" categories
    EXPECT_EQ(phrases.Categories(), (QStringList{"生日祝福", "节日"}));
    // Deleting a category also removes its phrases, while other categories keep theirs.
    EXPECT_TRUE(phrases.DeleteCategory(QStringLiteral("节日")));
    EXPECT_TRUE(phrases.Phrases(QStringLiteral("节日")).isEmpty());
    EXPECT_EQ(phrases.Phrases(QStringLiteral("生日祝福")).size(), 1);
}

// A category renamed in the dialog is stored whichever way the edit began: F2 or a double click.
TEST_F(PhraseLibrary, DialogStoresEveryRename)
{
    enum class TStart { F2, DoubleClick };
    const std::pair<TStart, const char*> cases[] = {{TStart::F2, "节日"}, {TStart::DoubleClick, "假日"}};
    for (const auto& [start, name] : cases) {
        // Each case opens a new dialog on the same database, so the second rename acts on the
        // first case's stored result.
        TQvMsg dialog(nullptr, db.get(), db->SharedConnection);
        dialog.show();
        QTreeWidgetItem* node = dialog.Groups->topLevelItem(0);
        ASSERT_NE(node, nullptr);
        dialog.Groups->setCurrentItem(node);
        QWidget* viewport = dialog.Groups->viewport();
        if (start == TStart::F2) {
            QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
            QApplication::sendEvent(dialog.Groups, &f2);
        } else {
            const QPointF at = dialog.Groups->visualItemRect(node).center();
            // The press, release and double-click events go to the viewport, where the tree takes
            // its mouse input. The release carries no buttons still held.
            for (const QEvent::Type type :
                 {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
                QMouseEvent mouse(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(viewport, &mouse);
            }
        }
        // The in-place editor is a line edit created under the viewport once editing starts.
        auto* editor = viewport->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr) << name;
        editor->setText(QString::fromUtf8(name));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        QCoreApplication::processEvents(); // the delegate commits after the key
        EXPECT_EQ(node->text(0), QString::fromUtf8(name));
        // A new TPhrases reads straight from the database, so the check covers what was stored,
        // not just the tree's text.
        EXPECT_TRUE(sms::TPhrases(*db, db->SharedConnection).Categories().contains(QString::fromUtf8(name)))
            << name;
    }
    sms::TPhrases phrases(*db, db->SharedConnection);
    ASSERT_TRUE(phrases.Prepare());
    // The second rename began from the first's name; "生日祝福" is always there again.
    EXPECT_EQ(phrases.Categories(), (QStringList{"假日", "生日祝福"}));
}

// Workbooks written by xlwt and openpyxl, and a CSV in code page 936: numbers stored as floats,
// dates, an empty cell in mid-row, a Chinese sheet name and a cell in column AB.
TEST(SpreadsheetReceivers, EverySheetRowMessagesAndCodePage)
{
    QTemporaryDir folder;
    QProcess make;
    // The fixture script writes the workbooks and the CSV into the temporary folder. A non-zero
    // exit prints its error output.
    make.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(QT_TESTCASE_SOURCEDIR "/data/make-sms-fixtures.py"), folder.path()});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
    for (const char* name : {"receivers.xls", "receivers.xlsx"}) {
        const QString path = folder.filePath(QLatin1String(name));
        // ReadReceiverFile gives the text of every sheet, so the fourth number, from the second
        // sheet, is found too.
        const std::optional<QString> text = sms::ReadReceiverFile(path);
        ASSERT_TRUE(text) << name;
        EXPECT_EQ(sms::NumbersInText(*text),
                  (QStringList{"13800138000", "13900139000", "13700137000", "13600136000"}))
            << name; // the second sheet too

        // ReadFileText also reads the workbook, and its text includes the second sheet's number.
        const std::optional<QString> plain = ReadFileText(path);
        ASSERT_TRUE(plain) << name;
        EXPECT_TRUE(plain->contains(QStringLiteral("13600136000"))) << name;

        TFExcelImPort dialog;
        ASSERT_TRUE(dialog.LoadFile(path)) << name;
        const sms::TRowMessages& rows = dialog.Rows;
        // The dialog shows three rows. The cell in column AB is dropped, since only the first 26
        // columns are kept.
        ASSERT_EQ(rows.RowCount(), 3) << name;
        EXPECT_EQ(rows.ColumnCount(), 26) << name; // AB cannot be addressed
        // A date cell is shown as yyyy-MM-dd, and an empty cell in mid-row stays empty, so later
        // cells keep their columns.
        EXPECT_EQ(rows.Cells(0)[2], QStringLiteral("1980-05-17")) << name;
        EXPECT_EQ(rows.Cells(1)[1], QString()) << name;
        EXPECT_EQ(rows.Cells(1)[3], QStringLiteral("空姓名")) << name; // kept in its column
        dialog.Rows.Template = QStringLiteral("[B]:[D]");
        // [B] and [D] take each row's own cells. The "[B]" that a cell already contains is not
        // filled in again.
        EXPECT_EQ(dialog.CollectMessages(), (QList<sms::TNumberContent>{{"13800138000", "张三:你好[B]"},
                                                                        {"13900139000", ":空姓名"},
                                                                        {"13700137000", "李四:第三行"}}))
            << name;
    }
    const std::optional<QString> csv =
        sms::ReadReceiverFile(folder.filePath(QStringLiteral("receivers.csv")));
    ASSERT_TRUE(csv);
    EXPECT_TRUE(csv->startsWith(QStringLiteral("13800138000,张三,你好")));
    QString error;
    // A file that does not exist gives no text and sets an error message.
    EXPECT_FALSE(sms::ReadReceiverFile(folder.filePath(QStringLiteral("none.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
