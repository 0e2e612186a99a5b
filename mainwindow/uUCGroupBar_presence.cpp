// TUCGroupBar: the lists of the server, presence and profile changes, online counts.
// The model applies them; the bar repaints where the old control did.
#include "mainwindow/uUCGroupBar.h"
#include "session/commands/ProfileChange.h"

TBarResult TUCGroupBar::LoadList(const QByteArray& text936, int kind)
{
    return m_model->LoadList(text936, kind);
}

TBarResult TUCGroupBar::LoadList(const QString& text, int kind)
{
    return m_model->LoadList(text, kind);
}

TBarResult TUCGroupBar::LoadList(const command::TOrganisation& organisation)
{
    return m_model->LoadList(organisation);
}

TBarResult TUCGroupBar::LoadList(const command::TMeetingList& list, int kind)
{
    return m_model->LoadList(list, kind);
}

bool TUCGroupBar::ListLoaded(int kind) const
{
    return m_model->ListLoaded(kind);
}

TBarResult TUCGroupBar::UpdateMemberStatus(const QString& text)
{
    return m_model->UpdateMemberStatus(text);
}

TBarResult TUCGroupBar::UpdateMemberStatus(const command::TPresence& change)
{
    return m_model->UpdateMemberStatus(change);
}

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

void TUCGroupBar::SetMemberImageIndex(const QString& id, int index)
{
    m_model->SetMemberImageIndex(id, index);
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

int TUCGroupBar::FlashingChildCount(TBarNode* group) const
{
    return m_model->FlashingChildCount(group);
}
