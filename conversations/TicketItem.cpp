#include "conversations/TicketItem.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTicketItem::TTicketItem(QWidget* panel) : QFrame(panel)
{
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(30);
    auto* label = new QLabel(QStringLiteral("选项"), this);
    label->setGeometry(8, 3, 44, 18);
    OptionEdit = new QLineEdit(this);
    OptionEdit->setGeometry(53, 3, 185, 18);
    DeleteButton = new QPushButton(QStringLiteral("删除"), this);
    DeleteButton->setGeometry(246, 3, 53, 20);
    connect(DeleteButton, &QPushButton::clicked, this, [this] { emit DeleteRequested(this); });
}
