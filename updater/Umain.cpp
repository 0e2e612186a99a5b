/*
 * Shows the update wizard and drives one TUpdater per click on 开始 or 重试. startRun builds a fresh
 * updater, wires its callbacks and runs Execute on a worker thread. The callbacks post each report
 * back to the window's thread through queued calls, and UpdaterProgress and UpdaterStatus then
 * redraw the four step labels and the status text. The run's last report turns the buttons into
 * 查看升级内容/完成 or 重试/关闭. The destructor joins the worker, and closing the window quits the
 * application.
 */
#include "updater/Umain.h"

#include "platform/DesktopOpen.h"
#include "platform/MainThread.h"
#include "platform/MessageBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <algorithm>

namespace {

const QString StepNames[4] = {QStringLiteral("获得版本信息"), QStringLiteral("下载升级所需文件"),
                              QStringLiteral("更新文件"), QStringLiteral("进行最后的设置")};
const QString Done = QStringLiteral("完成");

QString updatesNotes(const TUpdater* updater, const QString& fallback)
{
    // Without an updater the fallback folder is used; with the empty fallback passed here, the
    // name is a bare "updates.txt".
    return (updater ? updater->CurrentDir : fallback) + QStringLiteral("updates.txt");
}

} // namespace

QString StepLabelText(int step, int index)
{
    // index runs from 1 to 4. With step 2, label 1 reads "√获得版本信息", label 2 reads ">>下载升级所需文件" and
    // labels 3 and 4 stay plain; step 5 or more ticks all four.
    const QString& text = StepNames[index - 1];
    if (step >= 5 || index < step)
        return QStringLiteral("√") + text;
    if (index == step)
        return QStringLiteral(">>") + text;
    return text;
}

TForm_update::TForm_update(TUpdateMode mode, QString listAddress, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_listAddress(std::move(listAddress))
{
    const bool addin = m_mode == TUpdateMode::Addin;
    setWindowTitle(addin ? QStringLiteral("下载插件") : QStringLiteral("升级向导"));
    // The client's login or main window that starts the wizard stays on top, and a window of
    // another program cannot be made to stand above it from there: the wizard, which waits for
    // the user's 开始, stays on top itself and asks to be raised and activated when it appears.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);

    Label_banner = new QLabel(addin ? QStringLiteral("下载插件") : QStringLiteral("欢迎使用升级向导"), this);
    Label_banner->setGeometry(0, 0, 458, 56);
    Label_banner->setObjectName(QStringLiteral("Label_banner"));
    QFont bannerFont = Label_banner->font();
    bannerFont.setPointSize(bannerFont.pointSize() + 4);
    bannerFont.setBold(true);
    Label_banner->setFont(bannerFont);
    Label_banner->setContentsMargins(16, 0, 0, 0);

    Label_state = new QLabel(QStringLiteral("当前状态"), this);
    Label_state->setGeometry(24, 68, 200, 20);
    for (int i = 0; i < 4; ++i) {
        Label_step[i] = new QLabel(StepNames[i], this);
        Label_step[i]->setGeometry(48, 94 + i * 24, 300, 20);
    }
    Label_progress = new QLabel(QStringLiteral("进度信息"), this);
    Label_progress->setGeometry(24, 196, 200, 20);
    Label_status = new QLabel(QStringLiteral("未开始"), this);
    Label_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label_status->setWordWrap(true);

    Button_start = new QPushButton(QStringLiteral("开始"), this);
    Button_cancel = new QPushButton(QStringLiteral("取消"), this);
    // Has to run after both buttons exist, because it places them below the status label.
    fitStatus();
    connect(Button_start, &QPushButton::clicked, this, &TForm_update::Button_startClick);
    connect(Button_cancel, &QPushButton::clicked, this, &TForm_update::Button_cancelClick);
}

TForm_update::~TForm_update()
{
    WaitForWorker();
}

void TForm_update::WaitForWorker()
{
    // The join can run only after the worker's Execute has returned.
    if (m_worker.joinable())
        m_worker.join(); // the worker never waits for this thread
}

void TForm_update::Button_startClick()
{
    // After a successful run that left notes, the start button opens them instead of starting
    // another run.
    if (m_viewNotes) {
        const QString notes = updatesNotes(m_updater.get(), QString());
        desktop::Open(QUrl::fromLocalFile(notes), this, QStringLiteral("升级内容"));
        return;
    }
    startRun();
}

void TForm_update::startRun()
{
    if (m_worker.joinable())
        m_worker.join(); // an earlier run (the add-in program's, or a failed one retried) has ended
    Button_start->setEnabled(false);
    Button_cancel->setText(QStringLiteral("取消"));
    // -1 makes ShowStep(0) below redraw every label, even when 0 was shown last.
    m_shownStep = -1;
    ShowStep(0);
    for (QLabel* label : Label_step)
        label->setStyleSheet({});
    Label_status->setStyleSheet({});
    m_done = false;
    // A fresh updater per run discards all state from the previous one. The old object is
    // destroyed here only after the join above.
    m_updater = std::make_unique<TUpdater>(m_mode);
    // The stamp holds colons, which BackupArchive turns into dashes for the file name.
    m_updater->BackupStamp = QDateTime::currentDateTime().toString(QStringLiteral("yy-MM-dd hh:mm:ss"));
    m_updater->ListUrl = m_listAddress;
    TUpdater* updater = m_updater.get();
    // The window outlives the worker (its destructor waits for it); a report still queued
    // when the window goes is dropped with it.
    updater->OnStatus = [this](const TUpdateReport& report) {
        QMetaObject::invokeMethod(
            this, [this, report] { UpdaterStatus(report); }, Qt::QueuedConnection);
    };
    updater->OnProgress = [this](const TUpdateReport& report) {
        QMetaObject::invokeMethod(
            this, [this, report] { UpdaterProgress(report); }, Qt::QueuedConnection);
    };
    updater->OpenWithShell = [](const QString& path) {
        // Opening a file is posted to the main thread, because the updater calls this from the
        // worker.
        mainthread::Post([path] { desktop::Open(QUrl::fromLocalFile(path)); });
    };
    updater->EndMainProgram = [updater] { return clientlock::RequestQuit(updater->ProgramDir); };
    updater->StartMainProgram = [updater] { return clientlock::StartAgain(updater->ProgramDir); };
    // ConfigureUpdater runs last, so it can replace any field or callback set above before the
    // worker starts.
    if (ConfigureUpdater)
        ConfigureUpdater(*updater);
    m_worker = std::thread([this, updater] {
        updater->Execute();
        QMetaObject::invokeMethod(
            this, [this] { runEnded(); }, Qt::QueuedConnection);
    });
}

void TForm_update::runEnded()
{
    // Runs on the window's thread after Execute has returned and every report of the run has been
    // posted.
    if (OnRunEnded)
        OnRunEnded();
}

void TForm_update::ShowStep(int step)
{
    // Progress reports arrive often; the labels are redrawn only when the step changes.
    if (step == m_shownStep)
        return;
    m_shownStep = step;
    for (int i = 0; i < 4; ++i)
        Label_step[i]->setText(StepLabelText(step, i + 1));
    // The current step's label turns red; step 5 clamps to 4 so the last label is marked, and step
    // 0 marks none. Red set by earlier steps is cleared only by startRun.
    const int red = std::min(step, 4);
    if (red >= 1)
        Label_step[red - 1]->setStyleSheet(QStringLiteral("color: red;"));
}

// The status takes two lines, or as many as its text needs (a failure names the list's
// address): the buttons and the window's bottom move down with it.
void TForm_update::fitStatus()
{
    constexpr int top = 220, width = 390, twoLines = 38;
    // Example: when the wrapped text needs no more than 38 pixels, the buttons sit at 262 and the
    // window is 304 pixels high; a longer text pushes both down.
    const int height = std::max(twoLines, Label_status->heightForWidth(width));
    Label_status->setGeometry(48, top, width, height);
    const int buttons = top + height + 4;
    Button_start->setGeometry(262, buttons, 84, 26);
    Button_cancel->setGeometry(356, buttons, 84, 26);
    setFixedSize(458, buttons + 26 + 16);
}

void TForm_update::UpdaterProgress(const TUpdateReport& report)
{
    ShowStep(report.Step);
    Label_status->setText(report.Text);
    fitStatus();
    // Paints at once rather than waiting for the next paint event.
    Label_status->repaint();
}

void TForm_update::UpdaterStatus(const TUpdateReport& report)
{
    UpdaterProgress(report);
    // Only the run's last report changes the buttons.
    if (!report.Ended)
        return;
    m_done = true;
    if (!report.Succeeded) {
        showFailure(report);
        return;
    }
    const bool addin = m_mode == TUpdateMode::Addin;
    const QString notes = updatesNotes(m_updater.get(), QString());
    Button_start->setEnabled(true);
    // The notes button appears only in update mode and only when the run left updates.txt, which
    // step 1 deletes beforehand.
    if (!addin && QFileInfo::exists(notes)) {
        m_viewNotes = true;
        Button_start->setText(QStringLiteral("查看升级内容"));
        Button_start->show();
    } else {
        Button_start->hide();
    }
    Button_cancel->setText(Done);
    TSkinMessage::Show(this, addin ? QStringLiteral("下载完成.") : QStringLiteral("升级完成."));
}

// A failed run shows what failed, marks its step, and offers to try again or to close.
void TForm_update::showFailure(const TUpdateReport& report)
{
    const bool addin = m_mode == TUpdateMode::Addin;
    // Shows the first failure of the run rather than the last status text, which a later failure
    // may have replaced.
    const QString failure = report.Failure.isEmpty() ? report.Text : report.Failure;
    Label_status->setText(failure);
    Label_status->setStyleSheet(QStringLiteral("color: red;"));
    fitStatus();
    // The clamp keeps the index in 1..4: a FailedStep of 0 marks the first label and 5 marks the
    // last.
    const int step = std::clamp(report.FailedStep, 1, 4);
    Label_step[step - 1]->setText(QStringLiteral("×") + StepNames[step - 1]);
    Label_step[step - 1]->setStyleSheet(QStringLiteral("color: red;"));
    m_shownStep = -1; // the next run draws every label again
    m_viewNotes = false;
    Button_start->setText(QStringLiteral("重试"));
    Button_start->setEnabled(true);
    Button_start->show();
    Button_cancel->setText(QStringLiteral("关闭"));
    TSkinMessage::Show(this,
                       (addin ? QStringLiteral("下载失败.") : QStringLiteral("升级失败.")) + u'\n' + failure,
                       TMessageKind::Warning);
}

void TForm_update::Button_cancelClick()
{
    close();
}

void TForm_update::closeEvent(QCloseEvent* event)
{
    // Closing by any means, the 关闭 button or the title bar, ends the application's event loop.
    event->accept();
    QCoreApplication::quit();
}
