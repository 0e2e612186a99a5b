#include "conversations/TicketItem.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

TTicketItem::TTicketItem(QWidget* panel) : QFrame(panel)
{
    setFrameShape(QFrame::StyledPanel);
    auto* label = new QLabel(QStringLiteral("选项"), this);
    OptionEdit = new QLineEdit(this);
    DeleteButton = new QPushButton(QStringLiteral("删除"), this);
    // 18 pixels cut what is typed at the top and bottom at the skin's font: the field is as
    // high as its text needs, and the row grows with it.
    const int field = std::max(18, OptionEdit->sizeHint().height());
    label->setGeometry(8, 3, 44, field);
    OptionEdit->setGeometry(53, 3, 185, field);
    DeleteButton->setGeometry(246, 3, 53, std::max(20, field));
    setFixedHeight(std::max(30, 3 + field + 3));
    connect(DeleteButton, &QPushButton::clicked, this, [this] { emit DeleteRequested(this); });
}
