#pragma once
// 发送结果: which numbers of a job the service accepted and which failed with the reason;
// "重发失败号码" sends the failed numbers again from the workbench (the open one, or a new one).
#include "platform/ui/ToolWindow.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

class TForm_TaskViewe : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_TaskViewe(QWidget* owner = nullptr);

    QString SuccessList; // numbers separated by ","
    QString FailureList; // items "number:description" separated by ","

    QPlainTextEdit* Content = nullptr;
    QTabWidget* Pages = nullptr;
    QTreeWidget* SentList = nullptr;  // 全部
    QTreeWidget* ListView1 = nullptr; // 成功
    QTreeWidget* ListView2 = nullptr; // 失败
    QPushButton* CloseBtn = nullptr;
    QPushButton* ResendBtn = nullptr; // 传统界面重发失败号码

    void FormShow();
    // The failed numbers of the "失败" page, in order.
    QStringList FailedNumbers() const;
    void ResendClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
};
