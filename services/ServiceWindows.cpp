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

TForm_pelgram::TForm_pelgram(QWidget* owner) : TServiceWindow(QStringLiteral("企业短信"), true, owner)
{
    MessageTypeList = new QComboBox(this);
    MessageTypeList->addItems(
        {QStringLiteral("普通短信"), QStringLiteral("语音短信"), QStringLiteral("超长短信")});
    m_body->insertWidget(0, MessageTypeList);
}

bool TForm_pelgram::HandleWindowMessage(TWindowMessageEvent& message)
{
    if (message.message() == WM_SMS_WINDOW_COMMAND) {
        if (message.lParam() == 5)
            MessageTypeList->setCurrentIndex(0);
        else if (message.lParam() == 6)
            MessageTypeList->setCurrentIndex(1);
        return true;
    }
    if (message.message() == WM_SEND_RESULT) {
        SendResults << QStringLiteral("%1=%2").arg(message.wParam()).arg(message.lParam());
        return true;
    }
    return false;
}

TForm_sendmobilemms::TForm_sendmobilemms(QWidget* owner)
    : TServiceWindow(QStringLiteral("企业彩信"), true, owner)
{
}

TForm_RecvLog::TForm_RecvLog(QWidget* owner) : TServiceWindow(QStringLiteral("收件箱"), true, owner) {}

TForm_pelgramimport::TForm_pelgramimport(QWidget* owner)
    : TServiceWindow(QStringLiteral("Pelgram数据导入"), false, owner)
{
}

TForm_Import::TForm_Import(QWidget* owner) : TServiceWindow(QStringLiteral("客户资料导入"), false, owner) {}

TForm_voip::TForm_voip(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setWindowTitle(QStringLiteral("网络电话"));
    hide();
}
