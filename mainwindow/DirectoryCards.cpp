// The hover card, the painted meeting card and the balance pop-up (see DirectoryCards.h).
#include "mainwindow/DirectoryCards.h"

#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/BalancePopup.h"
#include "mainwindow/DirectoryCommands.h"
#include "mainwindow/HoverCard.h"
#include "mainwindow/uUCGroupBar.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

// Enter and leave of a widget, as callbacks.
class THoverFilter : public QObject {
public:
    THoverFilter(QObject* parent, std::function<void()> enter, std::function<void()> leave)
        : QObject(parent), m_enter(std::move(enter)), m_leave(std::move(leave))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter)
            m_enter();
        else if (event->type() == QEvent::Leave)
            m_leave();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_enter, m_leave;
};

} // namespace

// The one hint card made here serves every colleague, meeting and vote card. When it is hidden,
// each bar that exists is repainted.
TDirectoryCards::TDirectoryCards(QWidget* mainWindow, const TDirectoryBars& bars, IDirectoryActions& actions)
    : QObject(mainWindow), m_main(mainWindow), m_bars(bars), m_actions(actions)
{
    m_hint = new TForm_hint(mainWindow);
    m_hint->setObjectName(QStringLiteral("Form_hint"));
    m_hint->OnHidden = [this] {
        for (TUCGroupBar* bar :
             {m_bars.ColleagueBar, m_bars.MeetingBar, m_bars.RecentBar, m_bars.CustomerBar})
            if (bar)
                bar->update();
    };
}

// Callbacks go only on bars that exist, so this must run after the bars are created. The colleague
// bar shows the hovered node's card directly. The meeting and recent bars go through NodeHover,
// which resolves bracketed ids. The end of a hover on any bar, and the opening of any given menu,
// hides the card.
void TDirectoryCards::Attach(const QList<QMenu*>& menus)
{
    if (m_bars.ColleagueBar)
        m_bars.ColleagueBar->OnMemberHover = [this](TUCGroupBar*, TBarNode* node) {
            ShowColleagueCard(node);
        };
    for (TUCGroupBar* bar : {m_bars.MeetingBar, m_bars.RecentBar})
        if (bar)
            bar->OnMemberHover = [this](TUCGroupBar* b, TBarNode* node) { NodeHover(b, node); };
    for (TUCGroupBar* bar : {m_bars.ColleagueBar, m_bars.MeetingBar, m_bars.RecentBar, m_bars.CustomerBar})
        if (bar)
            bar->OnHoverEnd = [this](TUCGroupBar*, TBarNode*) { Hide(); };
    for (QMenu* menu : menus)
        if (menu)
            connect(menu, &QMenu::aboutToShow, this, [this] { Hide(); });
    // Only the meeting and recent bars draw their rows as two-line cards.
    for (TUCGroupBar* bar : {m_bars.MeetingBar, m_bars.RecentBar})
        if (bar)
            bar->OnPaintCard = [this](TUCGroupBar*, QPainter& p, const QRect& r, TBarNode* node) {
                PaintMeetingCard(p, r, node);
            };
}

QToolButton* TDirectoryCards::AddBalanceButton(QWidget* topBar)
{
    m_balanceButton = new QToolButton(topBar);
    m_balanceButton->setObjectName(QStringLiteral("spSkinSpeedButton2"));
    m_balanceButton->setText(QStringLiteral("余额"));
    m_balanceButton->setAutoRaise(true);
    // The button joins the top bar's layout only when that layout is a QHBoxLayout. Otherwise it
    // stays an unplaced child of topBar.
    if (auto* top = qobject_cast<QHBoxLayout*>(topBar->layout()))
        top->addWidget(m_balanceButton);
    // The pop-up is created here, so the balance pop-up exists only once AddBalanceButton has run.
    m_balance = new TForm_showfreemoney(m_main);
    m_balance->setObjectName(QStringLiteral("Form_showfreemoney"));
    m_balanceButton->installEventFilter(new THoverFilter(
        this,
        [this] {
            // With no logged-in client, entering the button shows nothing. Leaving it always hides
            // the pop-up.
            if (CurrentAccount().Client)
                m_balance->ShowAt(BalanceOf(*CurrentAccount().Client), QCursor::pos());
        },
        [this] { m_balance->hide(); }));
    return m_balanceButton;
}

QString TDirectoryCards::NameOf(const QString& id) const
{
    // The own id is answered from the account before the colleague lookup. An empty own id never
    // matches, so an empty id goes to the lookup.
    const QString own = CurrentAccount().Client ? CurrentAccount().Client->UserId : QString();
    if (!own.isEmpty() && id == own && CurrentAccount().Client)
        return CurrentAccount().Client->DisplayName;
    const TBarNode* c = m_bars.ColleagueBar->FindMemberNode(id);
    const TFriendUser* f = c ? AsFriend(c->Data.ItemData) : nullptr;
    return f ? f->Name : QString();
}

void TDirectoryCards::ShowColleagueCard(TBarNode* node)
{
    const TFriendUser* colleague = node ? AsFriend(node->Data.ItemData) : nullptr;
    if (!colleague)
        return;
    // The callback captures the colleague's id, not the node. On click it looks the node up again,
    // so it acts on whatever node has that id then, or does nothing if the id is gone.
    m_hint->OnDetails = [this, id = QString::number(colleague->ID)] {
        if (TBarNode* current = m_bars.ColleagueBar->FindMemberNode(id))
            m_actions.ViewFriendDetails(current);
    };
    m_hint->ShowFor(node, ColleagueCardText(*colleague, m_hint->Label3->text()), QCursor::pos());
}

void TDirectoryCards::ShowMeetingCard(TBarNode* node)
{
    if (!node)
        return;
    // A vote is tried before a meeting. A node holding neither shows no card.
    if (const TTicketData* vote = AsTicket(node->Data.ItemData)) {
        m_hint->ShowFor(node, VoteCardText(vote->Title, NameOf(vote->FirstId), vote->Content),
                        QCursor::pos());
    } else if (const TMeetingData* meeting = AsMeeting(node->Data.ItemData)) {
        // The creator is the first entry of the comma-separated id list: "12,34,56" gives "12".
        const QString creator = NameOf(meeting->IdList.section(u',', 0, 0));
        auto members = [this](const QString& id) -> QString {
            const TBarNode* c = m_bars.ColleagueBar->FindMemberNode(id);
            const TFriendUser* f = c ? AsFriend(c->Data.ItemData) : nullptr;
            // There are three outcomes. An unknown id gives a null QString, a colleague with a
            // null name gives an empty non-null string, and otherwise the result is the name.
            return f ? (f->Name.isNull() ? QStringLiteral("") : f->Name) : QString();
        };
        m_hint->ShowFor(node, MeetingCardText(node->Data.Caption, creator, meeting->IdList, members),
                        QCursor::pos());
    }
}

void TDirectoryCards::NodeHover(TUCGroupBar* bar, TBarNode* node)
{
    if (!node)
        return;
    const QString id = node->Data.ID();
    // A plain id shows a card only on the meeting bar. A bracketed id stands for a node of another
    // directory, and ListKind picks which one is searched.
    if (!id.startsWith(u'[')) {
        if (bar == m_bars.MeetingBar)
            ShowMeetingCard(node);
        return;
    }
    // The brackets are stripped: "[1001]" has size 6, and mid(1, 4) gives "1001".
    const QString inner = id.mid(1, id.size() - 2);
    if (node->ListKind == listkind::Organisation) {
        if (TBarNode* colleague = m_bars.ColleagueBar->FindMemberNode(inner))
            ShowColleagueCard(colleague);
    } else if (node->ListKind == listkind::MeetingRooms || node->ListKind == listkind::Chats) {
        if (TBarNode* meeting = m_bars.MeetingBar->FindMemberNode(inner))
            ShowMeetingCard(meeting);
    }
}

void TDirectoryCards::Hide()
{
    if (m_hint)
        m_hint->HidePopup();
}

void TDirectoryCards::PaintMeetingCard(QPainter& painter, const QRect& rect, TBarNode* node) const
{
    if (!node)
        return;
    // A non-empty meeting or vote title replaces the caption. A vote forces the kind to Vote
    // whatever ItemKind says, so it gets the 发起者 line.
    QString title = node->Data.Caption;
    QString firstId;
    int kind = node->Data.ItemKind;
    if (const TMeetingData* meeting = AsMeeting(node->Data.ItemData)) {
        title = meeting->Title.isEmpty() ? title : meeting->Title;
        firstId = meeting->FirstId;
    } else if (const TTicketData* vote = AsTicket(node->Data.ItemData)) {
        title = vote->Title.isEmpty() ? title : vote->Title;
        firstId = vote->FirstId;
        kind = itemkind::Vote;
    }
    QString creator;
    // The creator comes from the colleague directory first, then from the account if firstId is
    // the user's own id. Otherwise it stays empty, and the label is drawn with nothing after it.
    if (const TBarNode* colleague =
            firstId.isEmpty() ? nullptr : m_bars.ColleagueBar->FindMemberNode(firstId)) {
        if (const TFriendUser* f = AsFriend(colleague->Data.ItemData))
            creator = f->Name;
    } else if (CurrentAccount().Client && !firstId.isEmpty() && firstId == CurrentAccount().Client->UserId) {
        creator = CurrentAccount().Client->DisplayName;
    }
    // Saving and restoring the painter keeps this pen and font out of the bar's own painting.
    painter.save();
    painter.setPen(Qt::black);
    painter.setFont(m_main->font());
    int line = QFontMetrics(m_main->font()).height();
    // A zero font height falls back to 13 pixels so the gaps stay sensible.
    if (line == 0)
        line = 13;
    const int gap = (rect.height() - 2 * line) / 3;
    painter.drawText(QRect(rect.left(), rect.top() + gap, rect.width(), line),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    QString second;
    // Only meeting rooms, chats and votes get a second line; any other kind shows the title alone.
    if (kind == itemkind::MeetingRoom || kind == itemkind::Chat)
        second = QStringLiteral("创建者: ") + creator;
    else if (kind == itemkind::Vote)
        second = QStringLiteral("发起者: ") + creator;
    if (!second.isEmpty())
        painter.drawText(QRect(rect.left(), rect.bottom() - gap - line, rect.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, second);
    painter.restore();
}
