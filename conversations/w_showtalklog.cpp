#include "conversations/w_showtalklog.h"

#include "conversations/NotAvailable.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

Tform_showtalklog::Tform_showtalklog(QWidget* owner) : TToolWindow(QString::fromUtf8(Caption), owner)
{
    setWindowTitle(QString::fromUtf8(Caption));
    resize(640, 480);
    auto* root = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    const QString pages[] = {QStringLiteral("查看消息记录"), QStringLiteral("查看短信传真记录"),
                             QStringLiteral("查看通话记录"), QStringLiteral("查看视频会议记录")};
    for (const QString& caption : pages) {
        auto* page = new QLabel(NotAvailableText(caption), PageControl);
        page->setAlignment(Qt::AlignCenter);
        page->setWordWrap(true);
        PageControl->addTab(page, caption);
    }
    root->addWidget(PageControl, 1);
    NoteLabel = new QLabel(this);
    root->addWidget(NoteLabel);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    root->addWidget(close, 0, Qt::AlignRight);
}

void Tform_showtalklog::showEvent(QShowEvent* event)
{
    NoteLabel->setText(ContactKey == QStringLiteral("0") ? QStringLiteral("全部记录")
                                                         : QStringLiteral("记录：") + ContactKey);
    TToolWindow::showEvent(event);
}
