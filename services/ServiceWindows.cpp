#include "services/ServiceWindows.h"

#include "platform/WindowMessages.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TServiceWindow::TServiceWindow(const QString& caption, bool singleInstance, QWidget* owner)
    : TToolWindow(singleInstance ? caption : QString(), owner)
{
    setWindowTitle(caption);
    resize(420, 300);
    m_body = new QVBoxLayout(this);
    auto* note = new QLabel(NotAvailableText(), this);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    m_body->addWidget(note, 1);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    m_body->addWidget(close, 0, Qt::AlignRight);
}

QString TServiceWindow::NotAvailableText()
{
    return QStringLiteral("该功能尚未完成，暂不可用。");
}

TForm_sendfax::TForm_sendfax(QWidget* owner) : TServiceWindow(QStringLiteral("发送传真"), true, owner) {}

TForm_voip::TForm_voip(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setWindowTitle(QStringLiteral("网络电话"));
    hide();
}
