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

class TForm_sendfax : public TServiceWindow {
    Q_OBJECT
public:
    explicit TForm_sendfax(QWidget* owner);
    QStringList Recipients; // fax numbers
};

// The soft phone stays closed: the window is made hidden and its start-up does nothing.
class TForm_voip : public QWidget {
    Q_OBJECT
public:
    explicit TForm_voip(QWidget* owner);
};
