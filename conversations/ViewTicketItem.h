#pragma once
// TViewTicketItem: one result row of the vote view: a check box, the option's label
// and the percentage of the votes it got.
#include <QFrame>
#include <functional>

class QCheckBox;
class QLabel;

class TViewTicketItem : public QFrame {
    Q_OBJECT
public:
    // onCheck runs when the user ticks or unticks the row's box.
    TViewTicketItem(const QString& option, QWidget* panel,
                    std::function<void(TViewTicketItem*)> onCheck = {});

    QCheckBox* CheckBox = nullptr;
    QLabel* OptionLabel = nullptr;
    QLabel* PercentLabel = nullptr;
    const QString& Option() const { return m_option; }
    int VoteCount = 0;
    int VoteTotal = 0;

    void SetVoteTotal(int total) { VoteTotal = total; }
    // Sets the option's votes and shows count / total as "0.00%" (0.00% of a total of 0).
    void SetVoteCount(int count);
    static QString PercentText(int count, int total);

private:
    QString m_option;
};
