#pragma once
// The two icons on the card of a directory's selected member: SMS on the left (2), the
// network phone on the right (1); and the click that starts on any directory tree (it
// closes the skin strip). Set on all four bars by Attach.
//
// | Tree            | SMS (2)                              | phone (1)              |
// | colleagues      | the SMS window for the colleague     | the phone feature check |
// | address book    | as a double click on the customer    | the phone feature check |
// | recent contacts | the SMS window for its colleague     | the phone feature check |
// | meetings        | nothing                              | nothing                 |
#include "mainwindow/DirectoryBars.h"

#include <QObject>
#include <functional>

class QWidget;

class TCardIcons : public QObject {
    Q_OBJECT
public:
    struct THooks {
        std::function<void()> TreeClicked;                        // the skin strip closes
        std::function<bool(const QString& feature)> CheckFeature; // refusal said to the user
    };
    TCardIcons(QWidget* owner, const TDirectoryBars& bars, THooks hooks);

    void Attach();
    void CardIconClick(TUCGroupBar* bar, TBarNode* node, int icon);

private:
    void SmsToColleague(TBarNode* colleague);

    QWidget* m_owner;
    TDirectoryBars m_bars;
    THooks m_hooks;
};
