#pragma once
// The reminder editor TForm_ManageSchedule ("编辑日程") and the checks behind its save: a
// system reminder becomes a row of 日程表 (and enters today's list when it is still to
// come today); an SMS reminder becomes a scheduled SMS sent by the server.
#include "core/RemainSchedule.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class TQvClient;
class TQvAction;

enum class TRepeatChoice { Once = 0, Daily, Weekly, Monthly, Yearly };

// What the dialog's controls hold when "确定(&Y)" is pressed.
struct TReminderChoices {
    QString Content;
    bool Sms = false;
    QString PhoneNumber;
    bool Lunar = false;
    TRepeatChoice Repeat = TRepeatChoice::Once;
    QString HourText;   // "9时"
    QString MinuteText; // "30分"
    QString DateText;   // "yyyy-MM-dd"
    int Weekday = 0;    // 0 = "一" .. 6 = "日"
    int Month = 1;      // 1..12
    int Day = 1;        // 1..31
    QString LunarMonth; // "正月" .. "腊月"
    QString LunarDay;   // "初一" .. "三十"
};

struct TReminderCheck {
    enum Focus { None, ContentBox, NumberBox };
    QString Error; // empty when the choices are accepted
    Focus FocusOn = None;
    TRemainSchedule Values; // kind, time (seconds 0), content, lunar text
};

// The save's checks and the row they give, in the order the user is told about them.
TReminderCheck CheckReminderChoices(const TReminderChoices& choices, const QDateTime& now);

class TForm_ManageSchedule : public QDialog {
    Q_OBJECT
public:
    explicit TForm_ManageSchedule(QWidget* parent = nullptr);

    QLineEdit* EditContent = nullptr;
    QRadioButton* RadioSystem = nullptr;
    QRadioButton* RadioSms = nullptr;
    QRadioButton* RadioSolar = nullptr;
    QRadioButton* RadioLunar = nullptr;
    QRadioButton* RadioRepeat[5] = {};
    QComboBox* ComboHour = nullptr;
    QComboBox* ComboMinute = nullptr;
    QLineEdit* EditDate = nullptr;
    QPushButton* ButtonPick = nullptr;
    QLineEdit* EditNumber = nullptr;
    QRadioButton* RadioWeekday[7] = {};
    QComboBox* ComboMonth = nullptr;
    QComboBox* ComboDay = nullptr;
    QComboBox* ComboLunarMonth = nullptr;
    QComboBox* ComboLunarDay = nullptr;

    // Edit mode for the row of the record (the record stays the caller's).
    void LoadReminder(const TRemainSchedule& record);
    void SetDateText(const QString& text);
    void ButtonAddClick();
    TReminderChoices Choices() const;

private:
    void ApplyLayout();
    void CalendarChanged();
    void WayChanged();
    void PickDate();
    int m_editNumber = 0;
};
