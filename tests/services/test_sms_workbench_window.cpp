// The workbench window without a server: typing takes a number at its last digit, batch
// captions count down when a number is deleted, lines from another window are checked and
// counted, a file that cannot be read leaves the receivers alone, and a one-to-one list keeps
// its mode through a numbers file, so the send names the first number without content.
#include "core/DataModule.h"
#include "core/U_BaseClass.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "services/sms/PictureMemo.h"
#include "services/sms/ReceiverTree.h"
#include "services/sms/RowMessages.h"
#include "services/sms/SmsServices.h"
#include "services/sms/w_mmsg.h"
#include "services/sms/w_pelgram.h"
#include "services/sms/w_sendmobilesms.h"
#include "session/Session.h"
#include "tests/support/client/ClientTestUtil.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <optional>
#include <zip.h>

namespace {

class Workbench : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            boxes << text;
            return mrYes;
        });
        window = new TForm_pelgram;
    }
    void TearDown() override
    {
        delete window;
        TSkinMessage::SetResponder(nullptr);
        m_session.reset();
        CurrentAccount().Client = m_clientBefore;
    }
    // Sends of the test go through a signed-in client and a session of its own (put back
    // when it ends); the session's jobs go to onPost.
    void signIn()
    {
        m_client.emplace(false);
        m_client->Status = 0;
        CurrentAccount().Client = &*m_client;
        m_session = std::make_unique<TSession>(*m_client);
        m_session->SetPoster([this](std::unique_ptr<TQvAction> action) {
            if (onPost)
                onPost(std::move(action));
        });
        sms::WireSession(*m_session);
    }
    std::function<void(std::unique_ptr<TQvAction>)> onPost;
    // Mobile numbers 13800000000, 13800000001, ...
    static QStringList numbers(int count)
    {
        QStringList list;
        for (int i = 0; i < count; ++i)
            list << QStringLiteral("138%1").arg(i, 8, 10, QLatin1Char('0'));
        return list;
    }
    QString write(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QLatin1String(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    TDataModule1 module;
    QTemporaryDir dir;
    QStringList boxes;
    TForm_pelgram* window = nullptr;

private:
    std::optional<TQvClient> m_client;
    std::unique_ptr<TSession> m_session;
    TQvClient* const m_clientBefore = CurrentAccount().Client;

protected:
    // The file loaders read on a worker; the receivers change when the load has ended.
    bool loaded()
    {
        return clienttest::WaitFor([this] { return !window->Loading(); });
    }
    // A send is made ready on a worker too.
    bool prepared()
    {
        return clienttest::WaitFor([this] { return !window->Preparing(); });
    }
};

TEST_F(Workbench, TypingTakesANumberWhenItIsComplete)
{
    QComboBox* box = window->Receivers;
    box->setEditText(QStringLiteral("1381234567"));
    EXPECT_EQ(window->ReceiverNumbers.Count(), 0);
    box->setEditText(QStringLiteral("13812345678"));
    EXPECT_EQ(window->ReceiverNumbers.Numbers(), QStringList{"13812345678"});
    EXPECT_TRUE(box->currentText().isEmpty());
    box->setEditText(QStringLiteral("02112345678")); // may still grow to 12 digits
    EXPECT_EQ(window->ReceiverNumbers.Count(), 1);
    box->setEditText(QStringLiteral("021123456789"));
    EXPECT_EQ(window->ReceiverNumbers.Count(), 2);
    box->setEditText(QStringLiteral("13812345678")); // already a receiver: stays in the box
    EXPECT_EQ(box->currentText(), QStringLiteral("13812345678"));
    EXPECT_EQ(window->ReceiverBox->title(), QStringLiteral(" 接收号码(2个)"));
}

TEST_F(Workbench, BatchCaptionsDeleteAndLinesFromAnotherWindow)
{
    EXPECT_EQ(
        window->AddReceivers({"13800000001", "13800000002", "13800000003", "bad"}, QStringLiteral("客户(9)")),
        3);
    TReceiverTree* tree = window->ReceiverTree;
    ASSERT_EQ(window->ReceiverList->model(), tree);
    QPersistentModelIndex batch = tree->index(0, 0);
    ASSERT_EQ(tree->rowCount(batch), 3);
    EXPECT_EQ(batch.data().toString(), QStringLiteral("客户(3)"));
    EXPECT_FALSE(batch.data(TReceiverTree::NumberRole).isValid()); // caption nodes carry no number
    EXPECT_EQ(tree->index(2, 0, batch).data(TReceiverTree::NumberRole).toString(),
              QStringLiteral("13800000003"));
    window->DeleteNode(tree->index(1, 0, batch));
    EXPECT_EQ(batch.data().toString(), QStringLiteral("客户(2)"));
    EXPECT_EQ(tree->index(1, 0, batch).data().toString(), QStringLiteral("13800000003"));
    EXPECT_EQ(window->ReceiverNumbers.Numbers(), (QStringList{"13800000001", "13800000003"}));

    const LPARAM added = SendRecord(
        HandleOf(window), WM_ADD_RECEIVERS,
        std::make_unique<QString>(QStringLiteral("13800000001\r\n13900000001\r\n<script>\r\n\r\n")));
    EXPECT_EQ(added, 1);
    EXPECT_EQ(window->ReceiverBox->title(), QStringLiteral(" 接收号码(3个)"));
    window->DeleteNode(batch);
    EXPECT_EQ(window->ReceiverNumbers.Numbers(), QStringList{"13900000001"});
    ASSERT_EQ(tree->rowCount(), 1);
    EXPECT_EQ(tree->index(0, 0).data().toString(), QStringLiteral("13900000001"));
}

TEST_F(Workbench, OneToOneModeOutlivesANumbersFile)
{
    signIn();
    const QString pairs =
        write("pairs.txt", "13800000001\t\xe4\xbd\xa0\xe5\xa5\xbd \xe7\x8e\x8b\r\n13800000002\r\n");
    window->LoadOneToOneFile(pairs);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(window->SendMode, QStringLiteral("一对一"));
    window->ReceiverList->setCurrentIndex(window->ReceiverTree->index(0, 0));
    EXPECT_EQ(window->Editor->toPlainText(), QStringLiteral("你好 王"));

    boxes.clear();
    window->LoadNumberFile(dir.filePath(QStringLiteral("missing.txt")));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(boxes.size(), 1);                    // the file's error
    EXPECT_EQ(window->ReceiverNumbers.Count(), 1); // unchanged
    EXPECT_EQ(window->ReceiverTree->rowCount(), 1);
    window->LoadNumberFile(write("numbers.txt", "13800000003\r\n13800000003\r\nabc\r\n"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(window->ReceiverNumbers.Numbers(), QStringList{"13800000003"});
    EXPECT_EQ(window->ReceiverBox->title(), QStringLiteral(" 接收号码(1个)"));
    EXPECT_EQ(window->SendMode, QStringLiteral("一对一"));
    window->Editor->setPlainText(QStringLiteral("内容"));
    boxes.clear();
    window->Button10->click();
    ASSERT_TRUE(prepared());
    EXPECT_EQ(boxes, QStringList{"一对一,号码[13800000003]对应无内容,请调整后发送."});
    EXPECT_EQ(window->TaskList->topLevelItemCount(), 0);

    window->ClearNumbers();
    EXPECT_TRUE(window->SendMode.isEmpty());
}

TEST_F(Workbench, ARequestThatFailsMarksItsRow)
{
    signIn();
    window->AddReceivers(numbers(150));
    window->Editor->setPlainText(QStringLiteral("通知"));
    window->Button10->click(); // the question is answered Yes
    ASSERT_TRUE(prepared());
    ASSERT_EQ(window->TaskList->topLevelItemCount(), 1);
    QTreeWidgetItem* row = window->TaskList->topLevelItem(0);
    EXPECT_EQ(row->text(1), QStringLiteral("发送150个"));
    const QStringList ids = row->data(0, Qt::UserRole).toString().split(u',', Qt::SkipEmptyParts);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(module.SendTaskIdLists, QStringList{row->data(0, Qt::UserRole).toString()});
    SendMessage(HandleOf(window), WM_SEND_RESULT, ids[0].toULongLong(), 100);
    SendMessage(HandleOf(window), WM_SEND_RESULT, ids[1].toULongLong(), LPARAM(-1));
    EXPECT_EQ(row->text(1), QStringLiteral("发送失败"));
    EXPECT_EQ(row->text(2), QStringLiteral("收到回应100个,1批失败"));
}

// A send of more requests than are made in one turn: the window stays busy until the last
// one, and every request goes out only once its task row is registered, all in order.
TEST_F(Workbench, ALargeSendPostsEveryRequestAfterItsRow)
{
    signIn();
    const int batches = int(TForm_pelgram::RequestsPerTurn) + 3;
    window->AddReceivers(numbers(batches * 100));
    window->Editor->setPlainText(QStringLiteral("通知"));
    QList<quint32> posted;
    bool registered = true;
    onPost = [&](std::unique_ptr<TQvAction> action) {
        posted << action->Sequence;
        registered = registered && module.SendTaskIdLists.size() == 1 &&
                     module.SendTaskIdLists[0].contains(u',' + QString::number(action->Sequence) + u',');
    };
    window->Button10->click();
    ASSERT_TRUE(prepared());
    ASSERT_EQ(posted.size(), batches);
    EXPECT_TRUE(registered);
    EXPECT_TRUE(std::is_sorted(posted.begin(), posted.end()));
    ASSERT_EQ(window->TaskList->topLevelItemCount(), 1);
    EXPECT_EQ(window->TaskList->topLevelItem(0)->text(1), QStringLiteral("发送%1个").arg(batches * 100));
    EXPECT_TRUE(window->Button10->isEnabled());
}

// The window closed while a send's requests go out: the rest still go, none is lost.
TEST_F(Workbench, AWindowClosedDuringASendStillPostsItWhole)
{
    signIn();
    const int batches = int(TForm_pelgram::RequestsPerTurn) * 3;
    window->AddReceivers(numbers(batches * 100));
    window->Editor->setPlainText(QStringLiteral("通知"));
    int posted = 0;
    onPost = [&](std::unique_ptr<TQvAction>) {
        if (posted++ == 0) // closed as the first request goes out, before the next turn
            QTimer::singleShot(0, [&] {
                delete window;
                window = nullptr;
            });
    };
    window->Button10->click();
    EXPECT_TRUE(clienttest::WaitFor([&] { return window == nullptr; }));
    EXPECT_EQ(posted, batches);
}

// A workbook whose sheets are listed in workbook.xml: sheet i names parts[i] (several may name one).
QString WriteWorkbook(const QString& path, const QList<QByteArray>& parts, const QList<int>& sheetParts)
{
    QByteArray book =
        "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets>";
    QByteArray rels = "<Relationships>";
    for (int i = 0; i < sheetParts.size(); ++i) {
        book += "<sheet name=\"S" + QByteArray::number(i) + "\" r:id=\"r" + QByteArray::number(i) + "\"/>";
        rels += "<Relationship Id=\"r" + QByteArray::number(i) + "\" Target=\"worksheets/p" +
                QByteArray::number(sheetParts[i]) + ".xml\"/>";
    }
    book += "</sheets></workbook>";
    rels += "</Relationships>";
    int rc = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &rc);
    EXPECT_NE(z, nullptr);
    std::vector<QByteArray> keep{book, rels};
    keep.insert(keep.end(), parts.begin(), parts.end());
    for (size_t i = 0; i < keep.size(); ++i) {
        const QByteArray name = i == 0   ? QByteArray("xl/workbook.xml")
                                : i == 1 ? QByteArray("xl/_rels/workbook.xml.rels")
                                         : "xl/worksheets/p" + QByteArray::number(i - 2) + ".xml";
        zip_source_t* source = zip_source_buffer(z, keep[i].constData(), zip_uint64_t(keep[i].size()), 0);
        EXPECT_GE(zip_file_add(z, name.constData(), source, ZIP_FL_OVERWRITE), 0);
    }
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

// A sheet of one number and then `filler` cells.
QByteArray SheetOf(const QByteArray& number, int filler)
{
    QByteArray xml = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>" + number + "</t></is></c></row>";
    for (int r = 0; r < filler; ++r)
        xml += "<row><c><v>" + QByteArray::number(r) + "</v></c></row>";
    return xml + "</sheetData></worksheet>";
}

// 从无格式文件导入 of a workbook: the bound on cells holds for all its sheets together; 300 sheets
// naming one part cost what one does.
TEST_F(Workbench, AFreeFormatWorkbookIsBoundedAsAWhole)
{
    window->FileLimits.maxCells = 5000;
    window->AddReceivers({QStringLiteral("13900000009")});
    const QString wide = WriteWorkbook(
        dir.filePath(QStringLiteral("wide.xlsx")),
        {SheetOf("13800000001", 2000), SheetOf("13800000002", 2000), SheetOf("13800000003", 2000)},
        {0, 1, 2});
    window->LoadFreeFiles({wide});
    ASSERT_TRUE(loaded());
    ASSERT_EQ(boxes.size(), 1); // refused, and said
    EXPECT_TRUE(boxes.front().contains(QStringLiteral("5000"))) << boxes.front().toStdString();
    EXPECT_EQ(window->ReceiverNumbers.Numbers(), QStringList{"13900000009"});

    boxes.clear();
    const QString same = WriteWorkbook(dir.filePath(QStringLiteral("same.xlsx")),
                                       {SheetOf("13800000001", 2000)}, QList<int>(300, 0));
    window->LoadFreeFiles({same});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(boxes, QStringList());
    EXPECT_EQ(window->ReceiverNumbers.Numbers(), QStringList{"13800000001"});
}

// 从无格式文件导入 of a file without a number keeps the list and says so.
TEST_F(Workbench, AFreeFormatFileWithoutNumbersKeepsTheList)
{
    window->AddReceivers({QStringLiteral("13900000009")});
    window->LoadFreeFiles({write("notes.txt", "no number in this file at all\r\n")});
    ASSERT_TRUE(loaded());
    EXPECT_EQ(boxes, QStringList{"文件中没有找到号码: notes.txt"});
    EXPECT_EQ(window->ReceiverNumbers.Numbers(), QStringList{"13900000009"});
    EXPECT_EQ(window->ReceiverTree->rowCount(), 1);
}

// 从活动的Excel文件导入一对一短信: the chosen sheet is read off the window's thread (its timers run
// meanwhile), and a file that cannot be read is told.
TEST_F(Workbench, PerRowSheetIsReadOffTheWindowsThread)
{
    QByteArray csv;
    for (int i = 0; i < 3000; ++i)
        csv += "1380000" + QByteArray::number(1000 + i) + ",第" + QByteArray::number(i) + "行\r\n";
    const QString sheet = write("rows.csv", csv);
    TFExcelImPort dialog(window);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    ASSERT_TRUE(dialog.LoadFile(sheet));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(dialog.Rows.RowCount(), 3000);
    EXPECT_EQ(dialog.Rows.Cells(2999)[1], QStringLiteral("第2999行"));
    EXPECT_FALSE(dialog.LoadFile(write("damaged.xlsx", "not a workbook")));
    EXPECT_EQ(boxes.size(), 1);
}

TEST_F(Workbench, PersonalisedPreviewRows)
{
    TReceivers receivers;
    receivers.Add(QStringLiteral("13800000001"));
    receivers.Add(QStringLiteral("13000000002"));
    TF_MMsg preview(window);
    preview.Receivers = &receivers;
    preview.Template = QStringLiteral("[姓名]您好");
    preview.Fields = sms::BuiltInMergeFields();
    preview.Prepare(); // no database: every receiver gets the text as typed
    QAbstractItemModel* rows = preview.GroupUsers->model();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->index(0, 0).data().toInt(), 0);
    EXPECT_EQ(rows->index(1, 1).data().toString(), QStringLiteral("13000000002"));
    EXPECT_EQ(rows->index(1, 2).data().toString(), QStringLiteral("[姓名]您好"));
    EXPECT_EQ(rows->index(1, 3).data().toString(), QStringLiteral("6字 1条"));
    preview.Memo1->setPlainText(QStringLiteral("edited"));
    EXPECT_EQ(preview.EditedTemplate(), QStringLiteral("edited"));
}

TEST(PictureMemo, BandAlongOneSide)
{
    const QRect area(0, 0, 200, 120);
    EXPECT_EQ(TPictureMemo::PictureBand(area, QSize(100, 50), TPictureMemo::TAlign::Top),
              QRect(0, 0, 200, 100));
    EXPECT_EQ(TPictureMemo::PictureBand(area, QSize(100, 50), TPictureMemo::TAlign::Bottom),
              QRect(0, 20, 200, 100));
    EXPECT_EQ(TPictureMemo::PictureBand(area, QSize(60, 120), TPictureMemo::TAlign::Right),
              QRect(140, 0, 60, 120));
    EXPECT_EQ(TPictureMemo::PictureBand(area, QSize(60, 120), TPictureMemo::TAlign::Client), area);
}

} // namespace
