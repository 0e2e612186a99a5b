#pragma once
// 启动视频会议 / 进入视频会议: the prompt at the bottom right of the screen that offers the
// host to start his meeting (Role "0") or an invited colleague to join it (Role "1").
// It stays on top of the other windows and frees itself when closed.
#include <QWidget>

class QLabel;
class QPushButton;

class TForm_RunVideoMeeting : public QWidget {
    Q_OBJECT
public:
    explicit TForm_RunVideoMeeting(QWidget* owner = nullptr);

    QString Role; // "0" the user hosts, "1" the user is invited
    QString ConfId;
    QString HostName; // shown for Role "1"

    QLabel* s_Content = nullptr;
    QPushButton* Button1 = nullptr; // 关闭
    QPushButton* Button2 = nullptr; // 立即主持 / 立即进入

    // Fills the prompt for the subject, places it and shows it.
    void ShowMeeting(const QString& subject);
    void Button1Click();
    void Button2Click();
};
