#pragma once
// The phone window the main window makes at start-up (the soft phone is not offered).
#include "platform/ui/ToolWindow.h"
#include "services/sms/w_sendmobilesms.h" // 发送短信

#include <QStringList>

// The soft phone stays closed: the window is made hidden and its start-up does nothing.
class TForm_voip : public QWidget {
    Q_OBJECT
public:
    explicit TForm_voip(QWidget* owner);
};
