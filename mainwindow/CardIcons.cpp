/*
 * Connects the card icons and tree clicks of the four directory trees to actions. Attach installs
 * the callbacks on each bar that is present, replacing any set before. Each icon click then goes
 * through CardIconClick. It resolves the member, maps a recent contact to its colleague, and
 * chooses between the phone feature check, the customer double-click and the SMS window.
 */
#include "mainwindow/CardIcons.h"

#include "services/sms/SmsServices.h"

#include <QWidget>

TCardIcons::TCardIcons(QWidget* owner, const TDirectoryBars& bars, THooks hooks)
    : QObject(owner), m_owner(owner), m_bars(bars), m_hooks(std::move(hooks))
{
}

void TCardIcons::Attach()
{
    for (TUCGroupBar* bar : {m_bars.ColleagueBar, m_bars.MeetingBar, m_bars.CustomerBar, m_bars.RecentBar}) {
        if (!bar)
            continue;
        bar->OnCardIconClick = [this](TUCGroupBar* b, TBarNode* node, int icon) {
            CardIconClick(b, node, icon);
        };
        bar->OnTreeClick = [this](TUCRootTree*) {
            if (m_hooks.TreeClicked)
                m_hooks.TreeClicked();
        };
    }
}

void TCardIcons::CardIconClick(TUCGroupBar* bar, TBarNode* node, int icon)
{
    // Clicks on the meeting tree, and icon numbers other than 1 and 2, are ignored.
    if (!bar || bar == m_bars.MeetingBar || (icon != 1 && icon != 2))
        return;
    // With no node given, the tree's selected member is used. A group or an empty selection does
    // nothing.
    TBarNode* member = node ? node : bar->GetSelectedMember();
    if (!member || !member->IsMember())
        return;
    if (bar == m_bars.RecentBar) {
        // A recent contact's id is the colleague's between brackets; meetings have no card.
        const QString id = member->Data.ID().mid(1).chopped(member->Data.ID().size() >= 2 ? 1 : 0);
        // Dropping the first and last characters turns "[123]" into "123". A recent contact with
        // no node in the colleague tree does nothing.
        member = m_bars.ColleagueBar ? m_bars.ColleagueBar->FindMemberNode(id) : nullptr;
        if (!member)
            return;
    }
    if (icon == 1) {
        if (m_hooks.CheckFeature)
            m_hooks.CheckFeature(QStringLiteral("VOIP"));
        return;
    }
    if (bar == m_bars.CustomerBar) {
        if (bar->OnNodeDblClick)
            bar->OnNodeDblClick(bar, member);
        return;
    }
    SmsToColleague(member);
}

void TCardIcons::SmsToColleague(TBarNode* colleague)
{
    // The message goes to a one-entry member list built from the colleague's id and data.
    OpenSendSms(m_owner, QStringLiteral("2"),
                ColleagueRecipients(TMemberList{{colleague->Data.ID(), colleague->Data.ItemData}}), true);
}
