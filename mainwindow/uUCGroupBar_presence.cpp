// TUCGroupBar: the online counts of the directory (the model counts).
#include "mainwindow/uUCGroupBar.h"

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
