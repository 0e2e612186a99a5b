#pragma once
// The wizard window of the update and add-in programs ("升级向导" / "下载插件"): four
// step labels, a status line and the buttons "开始" and "取消". The run itself is
// TUpdater on a worker thread; the window only shows what it reports. The worker never
// waits for the window: its reports are queued to the main thread with their own data.
#include "updater/UUpdate.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QPushButton;

// The text of step label `index` (1 to 4) while the run is at step `step` (0 to 5).
QString StepLabelText(int step, int index);

class TForm_update : public QWidget {
    Q_OBJECT
public:
    TForm_update(TUpdateMode mode, QString listAddress, QWidget* parent = nullptr);
    ~TForm_update() override;

    QLabel* Label_banner = nullptr;
    QLabel* Label_state = nullptr;
    QLabel* Label_step[4] = {};
    QLabel* Label_progress = nullptr;
    QLabel* Label_status = nullptr;
    QPushButton* Button_start = nullptr;
    QPushButton* Button_cancel = nullptr;

    // Lets the program (or a test) adjust each new run before it starts.
    std::function<void(TUpdater&)> ConfigureUpdater;
    // Called on the main thread when a run's worker has ended (after the closing message).
    std::function<void()> OnRunEnded;

    void Button_startClick();
    void Button_cancelClick();
    void ShowStep(int step);
    // The worker's status and progress, on the main thread.
    void UpdaterStatus(const TUpdateReport& report);
    void UpdaterProgress(const TUpdateReport& report);

    TUpdater* Updater() const { return m_updater.get(); }
    bool Running() const { return m_worker.joinable() && !m_done; }
    // Waits for the worker (the add-in program waits for its run at close).
    void WaitForWorker();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void startRun();
    void runEnded();

    TUpdateMode m_mode;
    QString m_listAddress;
    std::unique_ptr<TUpdater> m_updater;
    std::thread m_worker;
    int m_shownStep = 0;
    bool m_done = false;
    bool m_viewNotes = false;
    void showFailure(const TUpdateReport& report);
    void fitStatus();
};
