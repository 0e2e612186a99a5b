#pragma once
// Controls every send window has alike: the numbers row (an edit of digits and commas and its
// "接收号码" picker button) and the "定时时间" box that turns on a date and a time.
class QBoxLayout;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QToolButton;
class QWidget;

struct TNumberEntry {
    QLineEdit* Edit = nullptr;   // "Edit1"
    QToolButton* Pick = nullptr; // "SpeedButton1"
};

// Adds the numbers row and its hint line to layout.
TNumberEntry AddNumberEntry(QWidget* parent, QBoxLayout* layout);

struct TSendTimeControls {
    QCheckBox* Enable = nullptr; // "AtTimeEnable"
    QDateEdit* Date = nullptr;   // "AtDate"
    QTimeEdit* Time = nullptr;   // "AtTime"
};

// The three controls, at the program's now and off; ticking or clearing the box turns the date
// and time on or off and sets the date back to today.
TSendTimeControls MakeSendTimeControls(QWidget* parent);
