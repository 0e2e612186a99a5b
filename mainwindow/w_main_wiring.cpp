// The one place where the main window connects the subsystems: the session's handlers,
// the dispatcher's routed rows, the conversation hooks, the arrival pop-up and the
// transfer library's callback. Other units reach each other only through their own
// service headers; nothing else wires them together.
#include "mainwindow/w_main.h"

#include "mainwindow/Toast.h"

#include "conversations/ConversationServices.h"
#include "core/CommandCodes.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "mainwindow/ChatOpener.h"
#include "mainwindow/ChatWindowForms.h"
#include "mainwindow/ColleagueDirectory.h"
#include "mainwindow/Launchers.h"
#include "mainwindow/PendingView.h"
#include "mainwindow/QuickSearchBox.h"
#include "mainwindow/SessionCleanup.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/w_systemset.h"
#include "platform/GlobalHotkey.h"
#include "platform/ui/w_messagebox.h"

#include "mainwindow/DateCn.h"
#include "mainwindow/DateCnCalendar.h"
#include "mainwindow/ReminderLeadDays.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "services/sms/SmsServices.h"
#include "services/video/VideoServices.h"
#include "session/ChatRequests.h"
#include "session/directory/ModelDirectoryLookup.h"
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QShortcut>
#include <QSoundEffect>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace {

// The reminders' calendar as the SMS workbench asks it (SmsServices.h).
class TReminderCalendar : public IReminderCalendar {
public:
    QString LunarText(const QDate& day) const override { return LunarDateText(day); }
    int BirthdayLeadDays() const override { return CurrentAccount().BirthdayDateBefore.load(); }
    void OpenSettings(QWidget* owner) const override
    {
        TForm_remainset dialog(AppPaths().GlobalConfigPath, owner);
        dialog.exec();
    }
    bool PickLunarDate(const QDate& shown, QDate* picked, QString* lunar) const override
    {
        return ::PickLunarDate(QApplication::activeWindow(), shown, picked, lunar);
    }
};

} // namespace

void Tform_main::WireSubsystems()
{
    // Menus and buttons that open the other features.
    WireLaunchers();
    // The SMS workbench's reminder lists read the lunar calendar and the lead days.
    SetReminderCalendar(std::make_unique<TReminderCalendar>());
    // The roads to a conversation.
    WireChatOpener();

    if (!CurrentAccount().Client)
        return;

    // The session: it owns the dispatcher and takes the client's receive, peer and
    // reconnect events; its typed events are connected here and in the Wire* below.
    Session = std::make_unique<TSession>(*CurrentAccount().Client);
    Dispatcher = &Session->Dispatcher();
    WireSessionReplies();
    Session->Attach();
    connect(Session.get(), &TSession::reconnected, this, [this] { ClientReconnected(); });
    // The reconnect display's timer sleeps while the link is up; a drop wakes it.
    connect(Session.get(), &TSession::linkDown, this, [this] {
        if (MainUIEntered())
            StartReconnectDisplay();
    });

    // Sign-in replies.
    connect(Session.get(), &TSession::loginReply, this, [this](const command::TLoginReply& reply) {
        if (SignIn)
            SignIn->HandleLoginReply(reply);
    });

    // Presence, idle time, reconnect display and power events.
    WirePresence();

    // Directory menus and the search box.
    BuildDirectoryMenus();
    BuildSearchBox();
    WireSearch();
    WirePopups();
    BuildSkinStrip();
    AddEmptyNotes();

    // Incoming conversation messages, pending list and tray.
    WireIncoming();

    // Outgoing delivery, action callbacks and pushed changes.
    WireOutgoing();

    // File transfer.
    InstallTransferPanels();
    WireTransfers();

    // Reminders.
    SetupReminders();
}

void Tform_main::WireSessionReplies()
{
    TDirectoryLists::THooks hooks;
    hooks.OrganisationLoaded = [this] {
        if (!MainUIEntered())
            EnterMainUI();
        SetMainUIEntered(true);
        RefreshColleagueList();
        ColleaguesLoaded();
    };
    hooks.ChatsLoaded = [this] { LoadRecentContacts(); };
    DirectoryLists =
        std::make_unique<TDirectoryLists>(*Session, Bars.ColleagueBar, Bars.MeetingBar, std::move(hooks));

    TSession* session = Session.get();
    connect(session, &TSession::serverAlive, this, [this] { MarkAlive(); });
    connect(session, &TSession::balanceReceived, this,
            [session](const command::TBalance& balance) { ApplyBalance(session->Client(), balance); });
    connect(session, &TSession::contentChecked, this,
            [this](const command::TContentCheck& check) { ShowInformation(check.Text); });
    connect(session, &TSession::serverParametersReceived, this,
            [this, session](const command::TServerParameters& parameters) {
                ApplyServerParameters(session->Client(), parameters, this,
                                      TWebMeetingDefaults::Load(AppPaths().GlobalConfigPath));
            });
    connect(session, &TSession::colleagueDetailsReceived, this,
            [this](const command::TColleagueDetails& details) { ShowColleagueDetails(details); });
    connect(session, &TSession::colleagueListChanged, this, [session](const command::TListMark&) {
        session->Post(std::make_unique<TQvGetFriendAction>(&session->Client()));
    });
    connect(session, &TSession::videoMeetingGroupsReceived, this,
            [session](const command::TVideoMeetingGroups& groups) {
                if (const auto meetings = session->Client().MeetingThread)
                    for (const command::TVideoMeetingMembers& group : groups.Groups)
                        meetings->SetMembers(group.ConfId, group.Members);
            });
}

void Tform_main::WireIncoming()
{
    RecentContacts = std::make_unique<TRecentContacts>(*Bars.RecentBar->Model(), *Bars.ColleagueBar->Model(),
                                                       *Bars.MeetingBar->Model());
    // The conversations live as long as the window (the unread lines of its directory); the
    // destructor clears them again.
    Conversations().Clear();
    // Received messages (29, 30): the session decodes them, the chat router routes them.
    WireChatRouter();

    // Double click and Enter on the directories open conversations; their menus.
    for (TUCGroupBar* bar : {Bars.ColleagueBar, Bars.MeetingBar, Bars.RecentBar}) {
        bar->OnNodeDblClick = [this](TUCGroupBar* tree, TBarNode* node) {
            DirectoryNodeDblClick(tree, node);
        };
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* enter =
                new QShortcut(QKeySequence(key), bar, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
            connect(enter, &QShortcut::activated, this, [this, bar] {
                TBarNode* node = bar->GetSelectedMember();
                if (!node)
                    node = bar->GetSelectedGroup();
                if (node && bar->SelectedCount() == 1)
                    DirectoryNodeDblClick(bar, node);
            });
        }
    }
    WireColleagueDirectory(*this);

    // The arrival pop-up lists the waiting conversations.
    TArrivalPopupHooks arrival;
    arrival.PendingSource = [this] {
        QStringList keys;
        for (TBarNode* node : PendingMessages.Nodes())
            keys << EntryKey(node);
        return keys;
    };
    arrival.FitContactButton = [this](QAbstractButton* button, const QString& key) {
        if (TBarNode* node = NodeOfKey(key))
            FitContactButton(button, node);
    };
    arrival.RemovePending = [this](const QString& key) {
        if (TBarNode* node = NodeOfKey(key))
            RemovePending(node);
        else
            RefreshTrayIcon(); // drops the entries whose id left the directory
    };
    arrival.OpenConversation = [this](const QString& key) {
        if (TBarNode* node = NodeOfKey(key))
            OpenNodeConversation(node);
    };
    arrival.PreviewConversations = [this](const QStringList& keys) {
        PreviewConversations(
            keys,
            [this](const QString& key, QTextEdit* display) -> std::optional<int> {
                TBarNode* node = NodeOfKey(key);
                if (!node)
                    return std::nullopt;
                RemovePending(node);
                return m_opener->ReplayPendingMessages(node, display);
            },
            [this](const QString& key) {
                if (TBarNode* node = NodeOfKey(key))
                    OpenNodeConversation(node);
            });
    };
    arrival.OnHidden = [this] {
        if (TQvTrayIcon* tray = m_pendingView ? m_pendingView->Tray() : nullptr)
            tray->SetShowHint(true);
    };
    ArrivalPopup = CreateArrivalPopup(this, std::move(arrival))->Widget();

    // The one-shot timer after sign-in offers to clear quiet multi-person chats.
    m_cleanup = new TSessionCleanup(this, Bars.MeetingBar->Model());
    m_cleanup->setObjectName(QStringLiteral("SessionCleanup"));
    connect(Timer6, &QTimer::timeout, this,
            [this] { QTimer::singleShot(0, this, [this] { OfferSessionCleanup(); }); });

    WirePendingView();
    auto* hotkey = new TGlobalHotkey(this);
    hotkey->setObjectName(QStringLiteral("MainHotkey"));
    connect(hotkey, &TGlobalHotkey::Activated, this, [this](int) { TrayDblClick(); });

    auto* sound = new QSoundEffect(this);
    PlaySoundFile = [sound](const QString& file) {
        sound->stop();
        sound->setSource(QUrl::fromLocalFile(file));
        sound->play();
    };
    // Notices: toasts whose click opens the window, conversation or page they name.
    SetTipRouting({[this](const QString& id) { return Bars.ColleagueBar->FindMemberNode(id) != nullptr; },
                   [this](const QString& id) {
                       OpenFriendTalk(Bars.ColleagueBar, Bars.ColleagueBar->FindMemberNode(id));
                   }});
    ShowToast = [](const QString& title, const QString& text, const QString& link) {
        OpenTip(title, text, link);
    };
}

// Outgoing delivery, action callbacks and pushed changes: the directory the session looks
// colleagues up in (peer sender check, direct delivery, the chat windows' lookups), its
// events 24, 26, 43, 134 and 144, the results of posted actions, the signals of the changes
// and callbacks, and the chat windows' requests of the main window.
void Tform_main::WireOutgoing()
{
    TSession* session = Session.get();
    session->SetDirectory(
        std::make_unique<TModelDirectoryLookup>(Bars.ColleagueBar->Model(), Bars.MeetingBar->Model()));

    PushedChanges = std::make_unique<TPushedChanges>(
        *session, *Bars.ColleagueBar->Model(), *Bars.MeetingBar->Model(), *Bars.RecentBar->Model(),
        CurrentAccount().Data ? &CurrentAccount().Data->OpenWindows : nullptr, ChatWindowForms());
    TPushedChanges* changes = PushedChanges.get();
    connect(changes, &TPushedChanges::voteFlagged, this,
            [this](int imageIndex, TBarNode* node) { AddPending(imageIndex, node); });
    connect(changes, &TPushedChanges::nodeRemoving, this, [this](TBarNode* node) {
        RemovePending(node);
        if (ArrivalPopup)
            SendRecord(HandleOf(ArrivalPopup.data()), WM_MEETING_REMOVED,
                       std::make_unique<QString>(EntryKey(node)));
    });
    connect(session, &TSession::profileChanged, changes, &TPushedChanges::ApplyProfileChange);
    connect(session, &TSession::meetingChanged, changes, &TPushedChanges::ApplyMeetingChange);
    connect(session, &TSession::meetingChanged, this, [this] { ReleaseHeldMeetingRecords(); });
    connect(session, &TSession::voteChanged, changes, &TPushedChanges::ApplyVoteChange);
    connect(session, &TSession::pictureReceived, changes, &TPushedChanges::ReceivePicture);
    connect(session, &TSession::voteStateReceived, this, &Tform_main::ShowVoteView);
    connect(changes, &TPushedChanges::ownPictureChanged, this, [this] { ShowOwnName(); });

    ActionCallbacks = std::make_unique<TActionCallbacks>(*session, *changes, *Bars.MeetingBar->Model());
    if (CurrentAccount().Data) {
        ActionCallbacks->TalkWindowHandles = &CurrentAccount().Data->TalkWindowHandles;
    }
    ActionCallbacks->Database = CurrentAccount().Database;
    TActionCallbacks* callbacks = ActionCallbacks.get();
    sms::WireSession(*session);
    video::WireSession(*session, this);
    SetVideoMeetingEntry(video::ChatEntry());
    connect(callbacks, &TActionCallbacks::ownNameChanged, this, [this] { ShowOwnName(); });
    connect(callbacks, &TActionCallbacks::ownPictureRemoved, this, [this] { ShowOwnName(); });
    connect(callbacks, &TActionCallbacks::failedWhileAway, this, [this] {
        if (Presence)
            Presence->AutoAwayFlag = true;
    });
    connect(callbacks, &TActionCallbacks::information, this,
            [this](const QString& text) { TSkinMessage::Notify(this, text); });
    connect(callbacks, &TActionCallbacks::failure, this,
            [this](const QString& text) { TForm_messagebox::ShowNonModal(text, true, this); });
    connect(callbacks, &TActionCallbacks::openUrl, this,
            [this](const QUrl& url) { OpenUrlChecked(url, this); });
    // What the chat windows ask of the main window.
    TChatRequests* requests = &ChatRequests();
    connect(requests, &TChatRequests::openFriendTalk, this, [this](const QString& id) {
        if (TBarNode* node = Bars.ColleagueBar->FindMemberNode(id))
            OpenFriendTalk(Bars.ColleagueBar, node);
    });
    connect(requests, &TChatRequests::openMeetingTalk, this, [this](const QString& id) {
        if (TBarNode* node = Bars.MeetingBar->FindMemberNode(id))
            OpenMeetingTalk(Bars.MeetingBar, node);
    });
    connect(requests, &TChatRequests::addRecentContact, this,
            [this](const QString& id) { AddRecentContact(nullptr, id, true); });
    connect(requests, &TChatRequests::leaveMeeting, this, [this](const QString& meetingId) {
        if (TBarNode* node = Bars.MeetingBar->FindMemberNode(meetingId))
            LeaveMeeting(node);
    });
    connect(requests, &TChatRequests::colleagueCommand, this,
            [this](const QString& id, const QString& command) { RunColleagueCommand(*this, id, command); });
    connect(requests, &TChatRequests::sendSmsToColleagues, this,
            [this](const QStringList& ids) { SendSmsToColleagues(*this, ids); });
}
