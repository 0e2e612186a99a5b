/*
 * A voting window that shows a ticket's subject, description, participants and one TViewTicketItem
 * row per option, and lets the user refresh or vote. One button does both jobs, chosen by its
 * caption: "刷新" posts a query request, and "投票" posts a ballot with the ticked options and then
 * closes the window. Results come back as a WM_NEW_MESSAGE carrying a TTicketRecieve record, and
 * ShowResults rewrites the voted label, the counts and the option rows in order. The voter total
 * is read back out of Label4's text, so Label4 must already hold "总人数：N" before results arrive.
 */
#include "conversations/w_viewTicket.h"

#include "conversations/TicketRecieve.h"
#include "conversations/ViewTicketItem.h"
#include "conversations/VoteRequests.h"
#include "core/DataModule.h"
#include "platform/MessageBox.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// showEvent compares Label3 against Voted to pick the button caption, so these strings double as
// the voted state.
const QString Voted = QStringLiteral("您已经投过票了");
const QString NotVoted = QStringLiteral("您还未投票，请马上投票");
const QString VotedCount = QStringLiteral("已投人数：");
const QString TotalCount = QStringLiteral("总人数：");

// For example, CountsText(3, 10) gives "已投人数：3总人数：10", which TotalOf can parse back to 10.
QString CountsText(int voted, int total)
{
    return VotedCount + QString::number(voted) + TotalCount + QString::number(total);
}

// The number after "总人数：" in the counts label.
int TotalOf(const QString& counts)
{
    // Returns 0 when the marker is missing. Otherwise it takes the digits right after the marker
    // up to the first non-digit, so "…总人数：10" gives 10, and a marker with no digits after it gives
    // 0.
    const qsizetype at = counts.indexOf(TotalCount);
    if (at < 0)
        return 0;
    QString digits;
    for (QChar c : counts.mid(at + TotalCount.size())) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    return digits.toInt();
}

// For example, RowText("A", 4) gives "A    (4)".
QString RowText(const QString& option, int count)
{
    return option + QStringLiteral("    (") + QString::number(count) + u')';
}

} // namespace

TForm_viewTicket::TForm_viewTicket(QWidget* owner) : TToolWindow(QString(), owner)
{
    setWindowTitle(QStringLiteral("投票"));
    resize(420, 480);
    auto* root = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("投票主题"), this);
    Label2 = new QLabel(QStringLiteral("发起人"), this);
    Label3 = new QLabel(this);
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    Label4 = new QLabel(QStringLiteral("已投人数"), this);
    for (QLabel* label : {Label1, Label2, Label3, Label4})
        root->addWidget(label);

    auto* description = new QGroupBox(QStringLiteral("投票说明"), this);
    auto* descriptionLayout = new QVBoxLayout(description);
    memo1 = new QTextEdit(description);
    memo1->setReadOnly(true);
    descriptionLayout->addWidget(memo1);
    auto* participants = new QGroupBox(QStringLiteral("参与人员"), description);
    auto* participantsLayout = new QVBoxLayout(participants);
    memo2 = new QTextEdit(participants);
    memo2->setReadOnly(true);
    participantsLayout->addWidget(memo2);
    descriptionLayout->addWidget(participants);
    root->addWidget(description, 1);

    root->addWidget(new QLabel(QStringLiteral("投票结果"), this));
    spSkinScrollPanel1 = new QScrollArea(this);
    spSkinScrollPanel1->setWidgetResizable(true);
    auto* rows = new QWidget(spSkinScrollPanel1);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The trailing stretch keeps the option rows packed at the top, and AddItem inserts every row
    // before it.
    m_rows->addStretch(1);
    spSkinScrollPanel1->setWidget(rows);
    root->addWidget(spSkinScrollPanel1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    spSkinSpeedButton2 = new QPushButton(QStringLiteral("刷新"), this);
    spSkinSpeedButton1 = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(spSkinSpeedButton2);
    buttons->addWidget(spSkinSpeedButton1);
    root->addLayout(buttons);
    connect(spSkinSpeedButton2, &QPushButton::clicked, this, [this] { spSkinSpeedButton2Click(); });
    connect(spSkinSpeedButton1, &QPushButton::clicked, this, &QWidget::close);
}

TViewTicketItem* TForm_viewTicket::AddItem(const QString& option, int count, int total, bool canVote)
{
    auto* item = new TViewTicketItem(option, spSkinScrollPanel1->widget(),
                                     [this](TViewTicketItem* sender) { ItemChecked(sender); });
    item->OptionLabel->setText(RowText(option, count));
    // The tick box is hidden when the user can't vote, so CheckedOptions stays empty for that row.
    item->CheckBox->setVisible(canVote);
    item->SetVoteTotal(total);
    item->SetVoteCount(count);
    // Inserting at count() - 1 keeps the stretch last. m_items keeps the same order, which
    // ShowResults relies on when it pairs rows with result lines by index.
    m_rows->insertWidget(m_rows->count() - 1, item);
    m_items << item;
    return item;
}

QStringList TForm_viewTicket::CheckedOptions() const
{
    QStringList options;
    for (const TViewTicketItem* item : m_items)
        if (item->CheckBox->isChecked())
            options << item->Option();
    return options;
}

// This acts only in single-choice mode, and only when the row has just been ticked. The other rows
// are unticked with their signals blocked, so their own callbacks don't run again.
void TForm_viewTicket::ItemChecked(TViewTicketItem* item)
{
    if (!SingleChoice || !item->CheckBox->isChecked())
        return;
    for (TViewTicketItem* other : m_items) {
        if (other == item)
            continue;
        const QSignalBlocker block(other->CheckBox);
        other->CheckBox->setChecked(false);
    }
}

void TForm_viewTicket::spSkinSpeedButton2Click()
{
    // The caption decides the action: "刷新" only queries and keeps the window open.
    if (spSkinSpeedButton2->text() == QStringLiteral("刷新")) {
        if (TSession* session = CurrentSession())
            session->PostReported(votes::QueryRequest(CurrentAccount().Client, TicketName),
                                  TSession::TReport::Failure);
        return;
    }
    const QStringList options = CheckedOptions();
    if (options.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请选票!"));
        return;
    }
    if (SingleChoice && options.size() > 1) {
        TSkinMessage::Show(this, QStringLiteral("只能单选!"));
        return;
    }
    if (TSession* session = CurrentSession())
        session->PostReported(votes::BallotRequest(CurrentAccount().Client, TicketName, OwnUserId(), options),
                              TSession::TReport::Failure);
    // The window closes right after the ballot is posted, without waiting for a reply.
    close();
}

void TForm_viewTicket::showEvent(QShowEvent* event)
{
    spSkinSpeedButton2->setText(Label3->text() == Voted ? QStringLiteral("刷新") : QStringLiteral("投票"));
    TToolWindow::showEvent(event);
}

void TForm_viewTicket::closeEvent(QCloseEvent* event)
{
    if (CurrentAccount().Data)
        CurrentAccount().Data->OpenWindows.Remove(QStringLiteral("查看投票") + TicketName, HandleOf(this));
    TToolWindow::closeEvent(event);
}

bool TForm_viewTicket::HandleWindowMessage(TWindowMessageEvent& message)
{
    // Other messages return false and are passed on. WM_NEW_MESSAGE is consumed even when it
    // carries no record.
    if (message.message() != WM_NEW_MESSAGE)
        return false;
    if (const std::unique_ptr<TTicketRecieve> results = message.TakeRecord<TTicketRecieve>())
        ShowResults(*results);
    return true;
}

void TForm_viewTicket::ShowResults(const TTicketRecieve& results)
{
    // The user counts as voted when their id is absent from NotVoted. For example, with a total of
    // 10 and three ids in NotVoted, the counts read "已投人数：7总人数：10".
    const bool voted = !results.NotVoted.contains(OwnUserId());
    Label3->setText(voted ? Voted : NotVoted);
    spSkinSpeedButton2->setText(voted ? QStringLiteral("刷新") : QStringLiteral("投票"));

    const int total = TotalOf(Label4->text());
    Label4->setText(CountsText(total - int(results.NotVoted.size()), total));

    for (int i = 0; i < results.Results.size() && i < m_items.size(); ++i) {
        const QString& line = results.Results.at(i);
        // Each result line is split at its last '=', so "A=B=5" gives the option "A=B" and the
        // count 5, and a line with no '=' gets the count 0. Extra lines or extra rows are ignored.
        const qsizetype eq = line.lastIndexOf(u'=');
        const QString option = eq >= 0 ? line.left(eq) : line;
        const int count = eq >= 0 ? line.mid(eq + 1).trimmed().toInt() : 0;
        TViewTicketItem* item = m_items.at(i);
        item->OptionLabel->setText(RowText(option, count));
        item->SetVoteTotal(total);
        item->SetVoteCount(count);
    }
}
