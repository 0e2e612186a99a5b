/*
 * Builds the vote creation window and turns its entries into a create-vote request. The
 * constructor lays out the subject, the description, the single or multiple choice buttons, the
 * participant button and label, and a scrolling column of option rows that starts with one row.
 * "新增选项" adds rows through AddOption, and each row's delete request removes it. Confirming checks
 * the subject, description, participants, online state and the options from CollectOptions in that
 * order, then posts the request through the current session and closes. Participants are picked
 * with TForm_createmeeting in mode 2 and shown in the label on show and after each confirmed pick.
 */
#include "conversations/w_createticket.h"

#include "conversations/TicketItem.h"
#include "conversations/VoteRequests.h"
#include "conversations/VoteService.h"
#include "conversations/w_createmeeting.h"
#include "core/DataModule.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "session/Session.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

TForm_createticket::TForm_createticket(QWidget* owner) : TToolWindow(QString::fromUtf8(Caption), owner)
{
    setWindowTitle(QString::fromUtf8(Caption));
    resize(360, 460);
    auto* root = new QVBoxLayout(this);
    root->addWidget(new QLabel(QStringLiteral("投票主题"), this));
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(100);
    root->addWidget(Edit1);
    root->addWidget(new QLabel(QStringLiteral("投票说明"), this));
    memo1 = new QTextEdit(this);
    memo1->setAcceptRichText(false);
    root->addWidget(memo1, 1);

    auto* choice = new QHBoxLayout;
    spSkinCheckRadioBox1 = new QRadioButton(QStringLiteral("单选"), this);
    spSkinCheckRadioBox2 = new QRadioButton(QStringLiteral("多选"), this);
    spSkinCheckRadioBox1->setChecked(true);
    auto* group = new QButtonGroup(this);
    group->addButton(spSkinCheckRadioBox1);
    group->addButton(spSkinCheckRadioBox2);
    SpeedButton1 = new QPushButton(QStringLiteral("设置参与人员"), this);
    choice->addWidget(spSkinCheckRadioBox1);
    choice->addWidget(spSkinCheckRadioBox2);
    choice->addStretch(1);
    choice->addWidget(SpeedButton1);
    root->addLayout(choice);
    ParticipantsLabel = new QLabel(this);
    ParticipantsLabel->setWordWrap(true);
    root->addWidget(ParticipantsLabel);

    root->addWidget(new QLabel(QStringLiteral("设置选项"), this));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    spSkinScrollPanel1 = new QWidget(scroll);
    m_rows = new QVBoxLayout(spSkinScrollPanel1);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // The trailing stretch keeps the option rows packed at the top of the scroll panel; every row
    // is inserted before it.
    m_rows->addStretch(1);
    scroll->setWidget(spSkinScrollPanel1);
    root->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    spSkinSpeedButton1 = new QPushButton(QStringLiteral("新增选项"), this);
    spSkinSpeedButton2 = new QPushButton(QStringLiteral("确定"), this);
    spSkinSpeedButton3 = new QPushButton(QStringLiteral("取消"), this);
    buttons->addWidget(spSkinSpeedButton1);
    buttons->addStretch(1);
    buttons->addWidget(spSkinSpeedButton2);
    buttons->addWidget(spSkinSpeedButton3);
    root->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(spSkinSpeedButton1, &QPushButton::clicked, this, [this] { AddOption(); });
    connect(spSkinSpeedButton2, &QPushButton::clicked, this, [this] { spSkinSpeedButton2Click(); });
    connect(spSkinSpeedButton3, &QPushButton::clicked, this, &QWidget::close);
    // The window opens with one empty option row.
    AddOption();
}

TTicketItem* TForm_createticket::AddOption()
{
    auto* item = new TTicketItem(spSkinScrollPanel1);
    // Inserting at count()-1 puts the row after the existing rows but before the stretch: with
    // only the stretch, count() is 1 and the first row goes to index 0.
    m_rows->insertWidget(m_rows->count() - 1, item);
    m_options << item;
    // Removed once the click of its "删除" has been handled.
    connect(item, &TTicketItem::DeleteRequested, this, &TForm_createticket::RemoveOption,
            Qt::QueuedConnection);
    return item;
}

void TForm_createticket::RemoveOption(TTicketItem* item)
{
    // removeOne is false for a row no longer listed, so a second delete request for the same row
    // schedules nothing; deleteLater frees it once control returns to the event loop.
    if (m_options.removeOne(item))
        item->deleteLater();
}

QStringList TForm_createticket::CollectOptions(bool* duplicate) const
{
    QStringList options;
    bool repeated = false;
    for (const TTicketItem* item : m_options) {
        const QString text = item->OptionEdit->text();
        // Empty rows are skipped and never count as duplicates; text made only of spaces is not
        // empty and is kept.
        if (text.isEmpty())
            continue;
        // Only the first spelling is kept: rows "Yes", "yes" and "" give ["Yes"] and set
        // duplicate.
        if (options.contains(text, Qt::CaseInsensitive))
            repeated = true;
        else
            options << text;
    }
    // duplicate may be null when the caller only wants the list.
    if (duplicate)
        *duplicate = repeated;
    return options;
}

void TForm_createticket::showEvent(QShowEvent* event)
{
    // Refreshing before the base handler makes a Participants list filled by the opener appear in
    // the label.
    ShowParticipants();
    TToolWindow::showEvent(event);
}

void TForm_createticket::spSkinSpeedButton2Click()
{
    if (Edit1->text().isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入投票主题"));
        Edit1->setFocus();
        return;
    }
    if (memo1->toPlainText().isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入投票说明"));
        memo1->setFocus();
        return;
    }
    if (Participants.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请选择参与投票的人员"));
        return;
    }
    // A missing client or a client status of 1 stops here with the "请先上线" message.
    if (!CurrentAccount().Client || CurrentAccount().Client->Status.load() == 1) {
        TSkinMessage::Show(this, QStringLiteral("请先上线"));
        return;
    }
    bool duplicate = false;
    const QStringList options = CollectOptions(&duplicate);
    if (options.isEmpty()) {
        TSkinMessage::Show(this, QStringLiteral("请输入至少需要一个选票种类"));
        return;
    }
    // A repeated option blocks sending even though CollectOptions already dropped the repeat from
    // the list.
    if (duplicate) {
        TSkinMessage::Show(this, QStringLiteral("您的投票选择项里有重复的票选，请筛选"));
        return;
    }
    votes::TNewVote vote;
    vote.Subject = Edit1->text();
    vote.Description = memo1->toPlainText();
    vote.MultiChoice = spSkinCheckRadioBox2->isChecked();
    vote.CreatorId = CurrentAccount().Client->UserId;
    vote.ParticipantIds = Participants.Ids();
    vote.Options = options;
    // Without a current session nothing is posted, but the window still closes.
    if (TSession* session = CurrentSession())
        session->PostReported(
            votes::CreateRequest(CurrentAccount().Client, vote,
                                 votes::VoteName(CurrentAccount().Client->UserId, AppClock().now())));
    close();
}

void TForm_createticket::SpeedButton1Click()
{
    // A vote's participants are colleagues: they are picked with the participant chooser in its
    // picking mode (the recipient picker of the send windows chooses numbers, not colleagues).
    TForm_createmeeting picker(this);
    picker.Mode = 2;
    picker.Chosen = Participants;
    picker.MayRemove = true;
    // exec blocks until the chooser closes; when it is not confirmed, Participants keeps its
    // previous members.
    picker.exec();
    if (!picker.Confirmed)
        return;
    Participants = picker.Chosen;
    ShowParticipants();
}

void TForm_createticket::ShowParticipants()
{
    QStringList names;
    for (const TTalkMember& member : Participants)
        names << MemberName(member);
    // Two members A and B give "参与人员：A、B"; an empty list leaves only the prefix.
    ParticipantsLabel->setText(QStringLiteral("参与人员：") + names.join(QStringLiteral("、")));
}
