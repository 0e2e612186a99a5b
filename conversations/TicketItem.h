#pragma once
// TTicketItem: one option row of the vote creation window: the label "选项", the
// option's text and a "删除" button that removes the row.
#include <QFrame>

class QLineEdit;
class QPushButton;

class TTicketItem : public QFrame {
    Q_OBJECT
public:
    explicit TTicketItem(QWidget* panel);

    QLineEdit* OptionEdit = nullptr;
    QPushButton* DeleteButton = nullptr;

signals:
    // The row asks to be removed; the owner removes it after the click was handled.
    void DeleteRequested(TTicketItem* item);
};
