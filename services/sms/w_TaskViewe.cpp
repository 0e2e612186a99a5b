/*
 * Shows the outcome of one send job in a tool window that stays on top. The caller sets
 * SuccessList and FailureList before the window is first shown, and that first show splits them
 * into rows on three tabs: all, succeeded and failed. The tabs share one row numbering. The resend
 * button collects the numbers on the failed tab, hands them to the workbench and reports how many
 * there were. The button is hidden when the content box holds exactly the text 传真.
 */
#include "services/sms/w_TaskViewe.h"

#include "platform/MessageBox.h"
#include "services/sms/SmsServices.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds one flat, read-only result list with the columns row, number and state, so that the three
// tabs look alike.
QTreeWidget* MakeList(QWidget* parent, const QString& name)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels({QStringLiteral("序号"), QStringLiteral("号码"), QStringLiteral("状态")});
    list->setRootIsDecorated(false);
    list->setAlternatingRowColors(true);
    return list;
}

// The item is created with the list as its parent, so the list owns it and shows it at the end.
void AddRow(QTreeWidget* list, int row, const QString& number, const QString& state)
{
    new QTreeWidgetItem(list, {QString::number(row), number, state});
}

} // namespace

TForm_TaskViewe::TForm_TaskViewe(QWidget* owner) : TToolWindow(QString(), owner)
{
    setObjectName(QStringLiteral("TForm_TaskViewe"));
    setWindowTitle(QStringLiteral("发送结果"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("内容"), this);
    auto* groupLayout = new QVBoxLayout(group);
    Content = new QPlainTextEdit(group);
    Content->setObjectName(QStringLiteral("Content"));
    Content->setReadOnly(true);
    // The content box is capped at 80 pixels and the tabs get stretch 1, so a resize gives all the
    // extra room to the lists.
    Content->setMaximumHeight(80);
    groupLayout->addWidget(Content);
    layout->addWidget(group);
    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    SentList = MakeList(Pages, QStringLiteral("SentList"));
    ListView1 = MakeList(Pages, QStringLiteral("ListView1"));
    ListView2 = MakeList(Pages, QStringLiteral("ListView2"));
    Pages->addTab(SentList, QStringLiteral("全部"));
    Pages->addTab(ListView1, QStringLiteral("成功"));
    Pages->addTab(ListView2, QStringLiteral("失败"));
    layout->addWidget(Pages, 1);
    auto* buttons = new QHBoxLayout;
    ResendBtn = new QPushButton(QStringLiteral("传统界面重发失败号码"), this);
    ResendBtn->setObjectName(QStringLiteral("ResendBtn"));
    CloseBtn = new QPushButton(QStringLiteral("关闭"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(ResendBtn);
    buttons->addStretch(1);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    resize(460, 400);
    connect(CloseBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(ResendBtn, &QPushButton::clicked, this, &TForm_TaskViewe::ResendClick);
}

// Fills the lists only on the first show, so the two result strings must be set before show().
// Later shows, such as a restore after minimising, keep the rows as they are.
void TForm_TaskViewe::showEvent(QShowEvent* event)
{
    TToolWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_TaskViewe::FormShow()
{
    // Clearing first lets FormShow be called again without doubling the rows.
    for (QTreeWidget* list : {SentList, ListView1, ListView2})
        list->clear();
    // One counter runs through both loops. Two successes and one failure give rows 1 and 2 on the
    // success tab, row 3 on the failure tab, and rows 1 to 3 on the all tab.
    int row = 1;
    // Empty parts are skipped, so "a,,b," gives two rows and an empty string gives none.
    for (const QString& number : SuccessList.split(u',', Qt::SkipEmptyParts)) {
        AddRow(SentList, row, number, QStringLiteral("发送成功"));
        AddRow(ListView1, row, number, QStringLiteral("发送成功"));
        ++row;
    }
    for (const QString& item : FailureList.split(u',', Qt::SkipEmptyParts)) {
        // The item is split at its first colon. "n:reason" gives the number n and the state
        // "reason", and any later colons stay in the reason. An item without a colon gets an empty
        // state.
        const qsizetype colon = item.indexOf(u':');
        const QString number = colon < 0 ? item : item.left(colon);
        const QString description = colon < 0 ? QString() : item.mid(colon + 1);
        AddRow(SentList, row, number, description);
        AddRow(ListView2, row, number, description);
        ++row;
    }
    // Evaluated after the lists are filled. The button is shown for any content other than exactly
    // 传真, an empty content included.
    ResendBtn->setVisible(Content->toPlainText() != u"传真");
}

// Reads column 1 of each row on the failure tab in row order. Rows whose number is empty, such as
// one made from ":reason", are skipped.
QStringList TForm_TaskViewe::FailedNumbers() const
{
    QStringList numbers;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        const QString number = ListView2->topLevelItem(i)->text(1);
        if (!number.isEmpty())
            numbers << number;
    }
    return numbers;
}

void TForm_TaskViewe::ResendClick()
{
    // The list is handed to the workbench even when it is empty; the message below then says there
    // was nothing to add.
    const QStringList numbers = FailedNumbers();
    sms::ResendToWorkbench(numbers);
    // Said from this window, which stays on top: a box owned by the workbench would stand
    // behind it. A number already among the receivers changes nothing to see.
    TSkinMessage::Show(
        this, numbers.isEmpty()
                  ? QStringLiteral("没有发送失败的号码。")
                  : QStringLiteral("已把%1个发送失败的号码加入企业短信的接收号码。").arg(numbers.size()));
}
