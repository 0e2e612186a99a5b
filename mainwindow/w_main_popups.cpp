// Tform_main: the hover card of the directory trees and the balance pop-up.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/BalancePopup.h"
#include "mainwindow/HoverCard.h"
#include "mainwindow/uUCGroupBar.h"

#include <QCursor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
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

void Tform_main::WirePopups()
{
    Form_hint = new TForm_hint(this);
    Form_hint->OnHidden = [this] {
        for (TUCGroupBar* bar : {Bars.ColleagueBar, Bars.MeetingBar, Bars.RecentBar, Bars.CustomerBar})
            if (bar)
                bar->update();
    };
    if (Bars.ColleagueBar)
        Bars.ColleagueBar->OnMemberHover = [this](TUCGroupBar*, TBarNode* node) { ShowColleagueCard(node); };
    for (TUCGroupBar* bar : {Bars.MeetingBar, Bars.RecentBar})
        if (bar)
            bar->OnMemberHover = [this](TUCGroupBar* b, TBarNode* node) { DirectoryNodeHover(b, node); };
    for (TUCGroupBar* bar : {Bars.ColleagueBar, Bars.MeetingBar, Bars.RecentBar, Bars.CustomerBar})
        if (bar)
            bar->OnHoverEnd = [this](TUCGroupBar*, TBarNode*) { HideHoverCard(); };
    for (QMenu* menu : {PopupMenu10, PopupMenu5, PopupMenumeetingtitle, PopupMenu6})
        if (menu)
            connect(menu, &QMenu::aboutToShow, this, [this] { HideHoverCard(); });

    // The balance button and its pop-up.
    spSkinSpeedButton2 = new QToolButton(Panel_top);
    spSkinSpeedButton2->setObjectName(QStringLiteral("spSkinSpeedButton2"));
    spSkinSpeedButton2->setText(QStringLiteral("余额"));
    spSkinSpeedButton2->setAutoRaise(true);
    if (auto* top = qobject_cast<QHBoxLayout*>(Panel_top->layout()))
        top->addWidget(spSkinSpeedButton2);
    Form_showfreemoney = new TForm_showfreemoney(this);
    spSkinSpeedButton2->installEventFilter(new THoverFilter(
        this,
        [this] {
            if (QvClient)
                Form_showfreemoney->ShowAt(BalanceOf(*QvClient), QCursor::pos());
        },
        [this] { Form_showfreemoney->hide(); }));
}

void Tform_main::ShowColleagueCard(TBarNode* node)
{
    const TFriendUser* colleague = node ? AsFriend(node->Data.ItemData) : nullptr;
    if (!colleague)
        return;
    Form_hint->OnDetails = [this, id = QString::number(colleague->ID)] {
        if (TBarNode* current = Bars.ColleagueBar->FindMemberNode(id))
            ViewFriendDetails(current);
    };
    Form_hint->ShowFor(node, ColleagueCardText(*colleague, Form_hint->Label3->text()), QCursor::pos());
}

void Tform_main::ShowMeetingCard(TBarNode* node)
{
    if (!node)
        return;
    const QString own = QvClient ? QvClient->UserId : QString();
    auto nameOf = [this, &own](const QString& id) -> QString {
        if (!own.isEmpty() && id == own && QvClient)
            return QvClient->DisplayName;
        const TBarNode* c = Bars.ColleagueBar->FindMemberNode(id);
        const TFriendUser* f = c ? AsFriend(c->Data.ItemData) : nullptr;
        return f ? f->Name : QString();
    };
    if (const TTicketData* vote = AsTicket(node->Data.ItemData)) {
        Form_hint->ShowFor(node, VoteCardText(vote->Title, nameOf(vote->FirstId), vote->Content),
                           QCursor::pos());
    } else if (const TMeetingData* meeting = AsMeeting(node->Data.ItemData)) {
        const QString creator = nameOf(meeting->IdList.section(u',', 0, 0));
        auto members = [this](const QString& id) -> QString {
            const TBarNode* c = Bars.ColleagueBar->FindMemberNode(id);
            const TFriendUser* f = c ? AsFriend(c->Data.ItemData) : nullptr;
            return f ? (f->Name.isNull() ? QStringLiteral("") : f->Name) : QString();
        };
        Form_hint->ShowFor(node, MeetingCardText(node->Data.Caption, creator, meeting->IdList, members),
                           QCursor::pos());
    }
}

void Tform_main::DirectoryNodeHover(TUCGroupBar* bar, TBarNode* node)
{
    if (!node)
        return;
    const QString id = node->Data.ID();
    if (!id.startsWith(u'[')) {
        if (bar == Bars.MeetingBar)
            ShowMeetingCard(node);
        return;
    }
    const QString inner = id.mid(1, id.size() - 2);
    if (node->ListKind == listkind::Organisation) {
        if (TBarNode* colleague = Bars.ColleagueBar->FindMemberNode(inner))
            ShowColleagueCard(colleague);
    } else if (node->ListKind == listkind::MeetingRooms || node->ListKind == listkind::Chats) {
        if (TBarNode* meeting = Bars.MeetingBar->FindMemberNode(inner))
            ShowMeetingCard(meeting);
    }
}

void Tform_main::HideHoverCard()
{
    if (Form_hint)
        Form_hint->HidePopup();
}
