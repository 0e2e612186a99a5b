#include "mainwindow/DirectoryBars.h"

#include "mainwindow/uGroupTreeView.h"

bool ColleagueSortEnabled(const QString& sortFixed)
{
    return sortFixed != QStringLiteral("是");
}

void ConfigureDirectory(TUCGroupBar& bar, TDirectoryKind kind, const TDirectoryImages* smallImages,
                        const TDirectoryImages* stateImages)
{
    bar.SetCardMode(false);
    bar.SetSmallImages(smallImages);
    bar.SetLargeImages(smallImages);
    bar.SetStateImages(stateImages);
    const bool customer = kind == TDirectoryKind::Customer;
    bar.SetSelfOwner(kind == TDirectoryKind::Colleague || customer ? &bar : nullptr);
    bar.SetDragAllowed(kind == TDirectoryKind::Colleague || customer);
    bar.SetAcceptDrop(customer);
    bar.SetSortEnabled(kind == TDirectoryKind::Colleague);
    if (customer) {
        bar.SetHotColor(BgrColor(0xFFFADD));
        bar.SetHotBorderColor(BgrColor(0xFFF9C4));
        bar.SetSelectionColor(BgrColor(0xDFF5FD));
        bar.SetSelectionBorderColor(QColor(0xB9, 0xD1, 0xEA)); // the system's gradient caption colour
    } else {
        bar.SetHotColor(BgrColor(0xE5E5E5));
        bar.SetHotBorderColor(BgrColor(0xD3D3D3));
        bar.SetSelectionColor(BgrColor(0xF2F2F2));
        bar.SetSelectionBorderColor(BgrColor(0xD3D3D3));
    }
}

TDirectoryBars CreateDirectoryBars(QWidget* owner, const TDirectoryImages* smallImages,
                                   const TDirectoryImages* stateImages)
{
    TDirectoryBars bars;
    bars.ColleagueBar = new TUCGroupBar(owner);
    bars.MeetingBar = new TUCGroupBar(owner);
    bars.CustomerBar = new TUCGroupBar(owner);
    bars.RecentBar = new TUCGroupBar(owner);
    ConfigureDirectory(*bars.ColleagueBar, TDirectoryKind::Colleague, smallImages, stateImages);
    ConfigureDirectory(*bars.MeetingBar, TDirectoryKind::Meeting, smallImages, stateImages);
    ConfigureDirectory(*bars.CustomerBar, TDirectoryKind::Customer, smallImages, stateImages);
    ConfigureDirectory(*bars.RecentBar, TDirectoryKind::Recent, smallImages, stateImages);
    return bars;
}

bool TDirectoryListsAdapter::LoadOrganisation(const QString& ownGateway, const QString& body, QString& error)
{
    if (!m_colleagues)
        return true;
    m_colleagues->SetOwnGateway(ownGateway);
    const TBarResult r = m_colleagues->LoadList(body, listkind::Organisation);
    error = r.error;
    return r.ok;
}

bool TDirectoryListsAdapter::LoadMeetingList(const QString& document, int kind, QString& error)
{
    if (!m_meetings)
        return true;
    const TBarResult r = m_meetings->LoadList(document, kind);
    error = r.error;
    return r.ok;
}

bool TDirectoryListsAdapter::UpdateMemberStatus(const command::TPresence& change)
{
    return m_colleagues && m_colleagues->UpdateMemberStatus(change).ok;
}
