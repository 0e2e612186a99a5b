/*
 * Creates and styles the four directory bars, and feeds the session's organisation, meeting-list
 * and presence signals into the colleague and meeting bars. Load failures are logged with a label
 * naming the list. Hooks supplied by the caller run after the organisation and the chat lists
 * load. Presence updates restart a single-shot timer only when it is idle, so a burst of changes
 * ends in one RefreshChatMembers call.
 */
#include "mainwindow/DirectoryBars.h"

#include "mainwindow/uGroupTreeView.h"

#include "conversations/ConversationServices.h"
#include "core/WriteLog.h"
#include "session/Session.h"

bool ColleagueSortEnabled(const QString& sortFixed)
{
    // Sorting stays on for any value except exactly "是".
    return sortFixed != QStringLiteral("是");
}

void ConfigureDirectory(TUCGroupBar& bar, TDirectoryKind kind, const TDirectoryImages* smallImages,
                        const TDirectoryImages* stateImages)
{
    // The same images serve as small and large icons. Colleague and customer bars own themselves
    // and allow dragging; only the customer bar accepts drops, and only the colleague bar sorts.
    // The customer bar gets its own hot and selection colours; the others share a grey set.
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
    // All four bars are parented to owner, and the caller receives the raw pointers.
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

TDirectoryLists::TDirectoryLists(TSession& session, TUCGroupBar* colleagueBar, TUCGroupBar* meetingBar,
                                 THooks hooks, QObject* parent)
    : QObject(parent), m_session(session), m_colleagues(colleagueBar), m_meetings(meetingBar),
      m_hooks(std::move(hooks)), m_presenceRedraw(new QTimer(this))
{
    // Single-shot, so one timeout follows the first change of a burst.
    m_presenceRedraw->setSingleShot(true);
    m_presenceRedraw->setInterval(PresenceRedrawMs);
    connect(m_presenceRedraw, &QTimer::timeout, this, [] { RefreshChatMembers(); });
    connect(&session, &TSession::organisationReceived, this,
            [this](const command::TOrganisation& organisation) {
                // The OrganisationLoaded hook runs only when the load succeeded and a hook is set.
                if (LoadOrganisation(organisation) && m_hooks.OrganisationLoaded)
                    m_hooks.OrganisationLoaded();
            });
    connect(&session, &TSession::meetingListsReceived, this,
            [this](const command::TMeetingLists& lists) { LoadMeetingLists(lists); });
    connect(&session, &TSession::presenceReceived, this,
            [this](const command::TPresence& change) { UpdateMemberStatus(change); });
    connect(&session, &TSession::ownPresenceReceived, this, [this](const command::TOwnPresence& presence) {
        // Own presence is turned into an ordinary presence change for the client's own user id.
        UpdateMemberStatus(command::OwnPresenceChange(m_session.Client().UserId, presence.Status));
    });
}

namespace {

bool Loaded(const TBarResult& result, const char* what)
{
    // Logs the label and the error text on failure, then returns the result's ok flag.
    if (!result)
        AppLog().Add(QString::fromUtf8(what) + QStringLiteral("加载出错: ") + result.error);
    return result.ok;
}

} // namespace

bool TDirectoryLists::LoadOrganisation(const command::TOrganisation& organisation)
{
    // Without a colleague bar there is nothing to load, and this counts as success.
    if (!m_colleagues)
        return true;
    m_colleagues->SetOwnGateway(m_session.Client().GatewayIp);
    const bool loaded = Loaded(m_colleagues->Model()->LoadList(organisation), "组织结构");
    // The presence redraw is scheduled whether or not the load succeeded.
    PresenceChanged();
    return loaded;
}

void TDirectoryLists::LoadMeetingLists(const command::TMeetingLists& lists)
{
    // An absent list counts as a failure; a missing meeting bar counts as a success without
    // loading.
    const auto load = [this](const std::optional<command::TMeetingList>& list, int kind) {
        if (!list)
            return false;
        return !m_meetings || Loaded(m_meetings->Model()->LoadList(*list, kind), "会议列表");
    };
    // Rooms load before chats. If either is absent or fails, ChatsLoaded is not called and votes
    // are not loaded. The votes result is ignored.
    if (!load(lists.Rooms, listkind::MeetingRooms) || !load(lists.Chats, listkind::Chats))
        return;
    if (m_hooks.ChatsLoaded)
        m_hooks.ChatsLoaded();
    load(lists.Votes, listkind::Votes);
}

void TDirectoryLists::UpdateMemberStatus(const command::TPresence& change)
{
    bool ok = false;
    // An exception from the model, or a missing colleague bar, is logged as a status-change error
    // like a failed update.
    try {
        ok = m_colleagues && m_colleagues->Model()->UpdateMemberStatus(change).ok;
    } catch (...) {
        ok = false;
    }
    if (!ok)
        AppLog().Add(QStringLiteral("状态变更错误"));
    else
        PresenceChanged();
}

void TDirectoryLists::PresenceChanged()
{
    // A running timer is not restarted, so the redraw comes PresenceRedrawMs after the first
    // change of a burst, not the last.
    if (!m_presenceRedraw->isActive())
        m_presenceRedraw->start();
}
