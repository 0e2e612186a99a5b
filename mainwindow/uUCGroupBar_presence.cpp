// TUCGroupBar: profile changes and online counts. The model applies the changes; the bar
// repaints where the old control did.
#include "mainwindow/uUCGroupBar.h"
#include "session/commands/ProfileChange.h"

void TUCGroupBar::UpdateMemberInfo(const command::TProfileChange& change)
{
    m_model->UpdateMemberInfo(change);
    RepaintAll();
}

void TUCGroupBar::SetAllOffline(bool repaint)
{
    m_model->SetAllOffline();
    if (repaint)
        RepaintAll();
}

void TUCGroupBar::GetOnlineMembers(TMemberList& list, TBarNode* group, bool includeHidden,
                                   bool includeMobile) const
{
    list.clear();
    m_model->OnlineMembers(list, group, includeHidden, includeMobile);
}

QString TUCGroupBar::GroupCountText(TBarNode* group) const
{
    return m_model->GroupCountText(group);
}
