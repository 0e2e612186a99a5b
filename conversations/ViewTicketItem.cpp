/*
 * Lays out one vote result row and shows an option's share of all votes as a percentage.
 */
#include "conversations/ViewTicketItem.h"

#include <QCheckBox>
#include <QLabel>

TViewTicketItem::TViewTicketItem(const QString& option, QWidget* panel,
                                 std::function<void(TViewTicketItem*)> onCheck)
    : QFrame(panel), m_option(option)
{
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(30);
    CheckBox = new QCheckBox(this);
    CheckBox->setGeometry(2, 3, 21, 21);
    OptionLabel = new QLabel(option, this);
    OptionLabel->setGeometry(35, 6, 144, 21);
    PercentLabel = new QLabel(this);
    PercentLabel->setGeometry(189, 6, 80, 21);
    // Each toggle hands the row itself to the callback; with no callback, a toggle does nothing
    // more.
    if (onCheck)
        connect(CheckBox, &QCheckBox::toggled, this, [this, onCheck](bool) { onCheck(this); });
}

QString TViewTicketItem::PercentText(int count, int total)
{
    // A total of 0 or less shows 0.00%; 3 of 8 gives 37.50%.
    const double percent = total > 0 ? double(count) / double(total) * 100.0 : 0.0;
    return QString::number(percent, 'f', 2) + u'%';
}

void TViewTicketItem::SetVoteCount(int count)
{
    VoteCount = count;
    // Uses the stored VoteTotal, so the total must be set before the count.
    PercentLabel->setText(PercentText(count, VoteTotal));
}
