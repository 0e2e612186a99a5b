#pragma once
// The messaging, meeting and phone windows the main window opens. Each keeps the
// caption and registry key it is known by; the work behind them comes with the
// messaging workbench, so for now each tells the user that it is not available yet.
#include "platform/ui/ToolWindow.h"
#include "services/sms/w_sendmobilesms.h" // 发送短信

#include <QStringList>

class QComboBox;
class QLabel;

// A window whose feature is not built yet: it says so and offers to close.
class TServiceWindow : public TToolWindow {
    Q_OBJECT
public:
    TServiceWindow(const QString& caption, bool singleInstance, QWidget* owner);
    static QString NotAvailableText();

protected:
    class QVBoxLayout* m_body = nullptr;
};

// 企业短信: message types 普通短信 / 语音短信 / 超长短信.
class TForm_pelgram : public TServiceWindow {
    Q_OBJECT
public:
    explicit TForm_pelgram(QWidget* owner);
    QComboBox* MessageTypeList = nullptr;
    // Results that arrived by WM_SEND_RESULT: "actionId=answered".
    QStringList SendResults;

protected:
    bool HandleWindowMessage(TWindowMessageEvent& message) override;
};

class TForm_sendmobilemms : public TServiceWindow {
    Q_OBJECT
public:
    explicit TForm_sendmobilemms(QWidget* owner);
    QString RecipientKind;
    QStringList Recipients;
};

class TForm_RecvLog : public TServiceWindow {
    Q_OBJECT
public:
    explicit TForm_RecvLog(QWidget* owner);
};

class TForm_pelgramimport : public TServiceWindow {
    Q_OBJECT
public:
    explicit TForm_pelgramimport(QWidget* owner);
};

class TForm_Import : public TServiceWindow {
    Q_OBJECT
public:
    explicit TForm_Import(QWidget* owner);
};

// The soft phone stays closed: the window is made hidden and its start-up does nothing.
class TForm_voip : public QWidget {
    Q_OBJECT
public:
    explicit TForm_voip(QWidget* owner);
};
