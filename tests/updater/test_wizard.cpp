// The wizard window of the update and add-in programs, offscreen.
#include "UpdateTestSupport.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/ui/DisplayHooks.h"
#include "tests/support/client/WindowChecks.h"
#include "updater/Umain.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>

using namespace updatetest;

namespace {

// Every message box is answered with mrOk at once and its text recorded, so no dialog blocks a
// test. TearDown removes the responder again.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSkinMessage::SetResponder([this](TMessageKind, const QString& text) {
            messages << text;
            return mrOk;
        });
    }
    void TearDown() override { TSkinMessage::SetResponder(nullptr); }

    // The hook quiets each updater the form creates. The click starts the worker. The run's end
    // shows as its message box, so the wait for a message comes first; the worker is joined after
    // that.
    void runToTheEnd(TForm_update& form)
    {
        form.ConfigureUpdater = [](TUpdater& u) {
            u.EndPauseMs = 0;
            u.OpenWithShell = [](const QString&) {};
        };
        QTest::mouseClick(form.Button_start, Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
        form.WaitForWorker();
    }

    QStringList messages;
};

} // namespace

TEST_F(WizardTest, UpdateWindowStartsIdleWithItsTexts)
{
    TForm_update form(TUpdateMode::Update, "http://127.0.0.1:1/files.ini");
    EXPECT_EQ(form.windowTitle(), "升级向导");
    // The window has a fixed size: its minimum and maximum are equal.
    EXPECT_EQ(form.size(), QSize(458, 304));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.Label_banner->text(), "欢迎使用升级向导");
    EXPECT_EQ(form.Label_state->text(), "当前状态");
    EXPECT_EQ(form.Label_progress->text(), "进度信息");
    EXPECT_EQ(form.Label_status->text(), "未开始");
    EXPECT_EQ(form.Button_start->text(), "开始");
    EXPECT_EQ(form.Button_cancel->text(), "取消");
    EXPECT_EQ(form.Label_step[3]->text(), "进行最后的设置");

    TForm_update addin(TUpdateMode::Addin, "http://127.0.0.1:1/uc/addin/");
    EXPECT_EQ(addin.windowTitle(), "下载插件");
    EXPECT_EQ(addin.Label_banner->text(), "下载插件");
    EXPECT_EQ(addin.Label_step[0]->text(), "获得版本信息");
}

TEST_F(WizardTest, TheWindowComesUpInTheCentreOfTheScreen)
{
    // As the program starts it: the display hooks, then the window.
    InstallDisplayHooks();
    TForm_update form(TUpdateMode::Update, "http://127.0.0.1:1/files.ini");
    form.show();
    EXPECT_TRUE(clienttest::CentredOnScreen(&form));
}

TEST_F(WizardTest, StepLabelsMarkCurrentAndFinishedStepsAndStayRed)
{
    // Row N holds the texts after ShowStep(N); row 0 is the idle state and is not checked by the
    // loop. At step 3 the first two steps are done (√) and the third is current (>>).
    const char* expected[6][4] = {
        {"获得版本信息", "下载升级所需文件", "更新文件", "进行最后的设置"},
        {">>获得版本信息", "下载升级所需文件", "更新文件", "进行最后的设置"},
        {"√获得版本信息", ">>下载升级所需文件", "更新文件", "进行最后的设置"},
        {"√获得版本信息", "√下载升级所需文件", ">>更新文件", "进行最后的设置"},
        {"√获得版本信息", "√下载升级所需文件", "√更新文件", ">>进行最后的设置"},
        {"√获得版本信息", "√下载升级所需文件", "√更新文件", "√进行最后的设置"},
    };
    TForm_update form(TUpdateMode::Update, "x");
    for (int step = 1; step <= 5; ++step) {
        form.ShowStep(step);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(form.Label_step[i]->text(), QString::fromUtf8(expected[step][i])) << step << " " << i;
            // The labels before the current one, and the current one, are red: at step 2, labels 0
            // and 1; at step 5, all four.
            EXPECT_EQ(form.Label_step[i]->styleSheet().contains("red"), i < std::min(step, 4))
                << step << " " << i;
        }
    }
}

TEST_F(WizardTest, ARunEndsWithDoneAndOffersTheUpdateNotes)
{
    Installation home;
    QTemporaryDir web;
    HttpServer server(web.path());
    ASSERT_TRUE(writeFile(home.path("updates.txt"), "old notes"));
    ASSERT_TRUE(writeFile(web.filePath("updates.txt"), "new notes"));
    {
        TIniFile list(web.filePath("files.ini"));
        list.WriteInteger("list", "Count", 1);
        list.WriteString("Item1", "Src", "updates.txt");
        list.WriteString("Item1", "Dst", "updates.txt");
    }
    TForm_update form(TUpdateMode::Update, server.url("files.ini"));
    form.show();
    runToTheEnd(form);
    EXPECT_EQ(messages, QStringList{"升级完成."});
    EXPECT_EQ(form.Label_status->text(), "完成");
    EXPECT_EQ(form.Label_step[3]->text(), "√进行最后的设置");
    EXPECT_EQ(form.Button_cancel->text(), "完成");
    // After a good run, the start button offers the update notes.
    EXPECT_EQ(form.Button_start->text(), "查看升级内容");
    EXPECT_TRUE(form.Button_start->isVisible());
    EXPECT_TRUE(form.Button_start->isEnabled());
    EXPECT_EQ(readFile(home.path("updates.txt")), "new notes");
}

TEST_F(WizardTest, TheWorkerNeverWaitsForTheWindow)
{
    Installation home;
    QTemporaryDir web;
    HttpServer server(web.path());
    // No list is served, so the run fails.
    TForm_update form(TUpdateMode::Update, server.url("files.ini"));
    form.ConfigureUpdater = [](TUpdater& u) { u.EndPauseMs = 0; };
    QTest::mouseClick(form.Button_start, Qt::LeftButton);
    // The run's reports go to the window's thread, so none of them is handled while this thread
    // only waits.
    form.WaitForWorker(); // the run ends while this thread handles no event
    EXPECT_TRUE(form.Updater()->Finished());
    EXPECT_TRUE(messages.isEmpty());
    // waitFor lets the queued reports arrive.
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); })); // its reports come afterwards, in order
    EXPECT_TRUE(messages.first().startsWith("升级失败.")) << messages.first().toStdString();
    EXPECT_EQ(form.Label_status->text().section(u'\n', 0, 0), "获取版本信息失败(2).");
}

// A run that fails (the update address does not answer, the add-in server has no list) does
// not end as done: the window says what failed and where, and offers to try again or to
// close; a retry once the address answers completes the update.
TEST_F(WizardTest, AFailedRunShowsWhatFailedAndOffersRetryOrClose)
{
    // A port that was served and then closed gives an address that no longer answers.
    struct Case {
        TUpdateMode mode;
        const char* path;
        const char* status;
        const char* message;
    } cases[] = {
        {TUpdateMode::Update, "files.ini", "获取版本信息失败(2).", "升级失败."},
        {TUpdateMode::Addin, "uc/addin/", "获取版本信息失败.", "下载失败."},
        // An address as long as a deployment's ("http://addin.tavimo.example/uc/addin/").
        {TUpdateMode::Addin, "uc/addin/tavimo-example/", "获取版本信息失败.", "下载失败."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        messages.clear();
        Installation home;
        QTemporaryDir web;
        std::optional<HttpServer> server(std::in_place, web.path());
        const QString address = server->url(QString::fromLatin1(c.path));
        server.reset(); // the address no longer answers
        TForm_update form(c.mode, address);
        form.show();
        runToTheEnd(form);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages.first().startsWith(QString::fromUtf8(c.message)))
            << messages.first().toStdString();
        EXPECT_TRUE(messages.first().contains(address.left(address.lastIndexOf(u'/'))))
            << messages.first().toStdString();
        EXPECT_TRUE(form.Label_status->text().startsWith(QString::fromUtf8(c.status)))
            << form.Label_status->text().toStdString();
        EXPECT_NE(form.Label_status->text(), "完成");
        // The whole text is shown: its lines fit the label, which stands above the buttons.
        const QLabel* status = form.Label_status;
        // The label is tall enough for its wrapped text at its width, and lies above the buttons,
        // which lie inside the window.
        EXPECT_LE(status->heightForWidth(status->width()), status->height());
        EXPECT_LE(status->minimumSizeHint().width(), status->width());
        EXPECT_LE(status->geometry().bottom(), form.Button_start->geometry().top());
        EXPECT_LE(form.Button_start->geometry().bottom(), form.height());
        // The step that failed is marked with ×.
        EXPECT_EQ(form.Label_step[0]->text(), "×获得版本信息");
        EXPECT_TRUE(form.Button_start->isVisible());
        EXPECT_TRUE(form.Button_start->isEnabled());
        EXPECT_EQ(form.Button_start->text(), "重试");
        EXPECT_EQ(form.Button_cancel->text(), "关闭");
        EXPECT_TRUE(form.Updater()->Finished());
        EXPECT_FALSE(form.Updater()->Succeeded());
    }

    // 重试 once the list is there: the run completes.
    messages.clear();
    Installation home;
    QTemporaryDir web;
    HttpServer server(web.path());
    TForm_update form(TUpdateMode::Update, server.url("files.ini"));
    form.show();
    runToTheEnd(form);
    // The first run failed because no list was served. The same button starts the retry once the
    // list and its file exist.
    ASSERT_EQ(form.Button_start->text(), "重试");
    {
        TIniFile list(web.filePath("files.ini"));
        list.WriteInteger("list", "Count", 1);
        list.WriteString("Item1", "Src", "a.txt");
        list.WriteString("Item1", "Dst", "a.txt");
    }
    ASSERT_TRUE(writeFile(web.filePath("a.txt"), "new"));
    messages.clear();
    runToTheEnd(form);
    EXPECT_EQ(messages, QStringList{"升级完成."});
    EXPECT_EQ(form.Label_status->text(), "完成");
    EXPECT_EQ(form.Label_step[0]->text(), "√获得版本信息");
    EXPECT_EQ(form.Button_cancel->text(), "完成");
    EXPECT_EQ(readFile(home.path("a.txt")), "new");
}

TEST(UpdateProgram, RefusesToRunWithoutTheListAddress)
{
    QProcess update;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVIMO_AUTO_ANSWER", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    update.setProcessEnvironment(env);
    // Started without arguments, the update program exits with code 1 and writes its refusal to
    // standard error.
    update.start(QStringLiteral(TAVIMO_BIN_DIR) + "/update", {});
    ASSERT_TRUE(update.waitForFinished(10000));
    EXPECT_EQ(update.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(update.readAllStandardError()).contains("该程序无法单独运行"));
}
