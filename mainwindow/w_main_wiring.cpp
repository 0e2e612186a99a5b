// The one place where the main window connects the subsystems: the session's handlers,
// the dispatcher's routed rows, the conversation hooks, the arrival pop-up and the
// transfer library's callback. Other units reach each other only through their own
// service headers; nothing else wires them together.
#include "mainwindow/w_main.h"

#include "conversations/TalkHost.h"
#include "conversations/w_messagebox.h"
#include "core/CommandCodes.h"
#include "core/DataModule.h"
#include "core/QvDb.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "mainwindow/SendP2pClient.h"
#include "platform/MessageBox.h"

#include <QDesktopServices>

void Tform_main::WireSubsystems()
{
    if (!QvClient)
        return;

    // Session and dispatcher.
    Dispatcher = std::make_unique<TServerDispatcher>(*QvClient, this);
    DirectoryLists = std::make_unique<TDirectoryListsAdapter>(Bars.ColleagueBar, Bars.MeetingBar);
    Dispatcher->SetDirectory(DirectoryLists.get());
    Dispatcher->SetColleagueListRequester(
        [] { QvClient->PostAction(std::make_unique<TQvGetFriendAction>(QvClient)); });
    QvClient->OnReconnect = [this](TQvClient*) { ClientReconnected(); };
    QvClient->SetOnReceive(
        [this](quint8 code, const QByteArray& body) { DispatchServerCommand(code, body); });
    QvClient->OnPeerReceive = [this](quint8 code, const QByteArray& body, const QString& source) {
        if (Dispatcher)
            Dispatcher->DispatchPeer(code, body, source);
    };

    // Sign-in replies.
    Dispatcher->Route(120, [this](const QString& body) { HandleLoginReply(body); });

    // Incoming conversation messages, pending list and tray.

    // Outgoing delivery, action callbacks and pushed changes.
    WireOutgoing();

    // File transfer.

    // Reminders.
}

// Outgoing delivery, action callbacks and pushed changes: the peer sender check, the
// rows 24, 26, 43, 134 and 144, the hooks of the changes and callbacks, and the
// conversation windows' road to direct delivery.
void Tform_main::WireOutgoing()
{
    TUCGroupBar* colleagues = Bars.ColleagueBar;
    Dispatcher->PeerCheck().SetAddressLookup([colleagues](const QString& id) -> std::optional<QString> {
        TGroupBarNodeData* entry = colleagues ? colleagues->FindMemberData(id) : nullptr;
        const TFriendUser* user = entry ? AsFriend(entry->ItemData) : nullptr;
        if (!user)
            return std::nullopt;
        return user->IP;
    });

    PushedChanges =
        std::make_unique<TPushedChanges>(*QvClient, Bars.ColleagueBar, Bars.MeetingBar, Bars.RecentBar,
                                         DataModule1 ? &DataModule1->OpenWindows : nullptr);
    TPushedChangesHooks& changes = PushedChanges->Hooks;
    // The colleague's picture is asked for with a fetch request (kind 1); it comes back
    // as command 134.
    changes.RequestHeadImage = [](const QString& id) {
        auto fetch = std::make_unique<TQvSendHeadImageAction>(QvClient);
        fetch->PictureUserId = id.toLongLong();
        fetch->Kind = 1;
        QvClient->PostAction(std::move(fetch));
    };
    // AddPending / RemovePending / MeetingRemovedFromPopup / OwnPictureChanged: set by the
    // pending list, the arrival pop-up and the own picture when they exist.
    changes.Deliver = [this](std::unique_ptr<TQvAction> action) { SendToColleagues(std::move(action)); };
    changes.Post = [](std::unique_ptr<TQvAction> action) { QvClient->PostAction(std::move(action)); };
    changes.Succeeded = [this](TQvAction* action) { ActionSucceeded(action); };
    changes.Failed = [this](TQvAction* action) { ActionFailed(action); };

    ActionCallbacks = std::make_unique<TActionCallbacks>(*QvClient, *PushedChanges, Bars.MeetingBar);
    if (DataModule1) {
        ActionCallbacks->PendingSendTasks = &DataModule1->PendingSendTasks;
        ActionCallbacks->TalkWindowHandles = &DataModule1->TalkWindowHandles;
    }
    ActionCallbacks->Database = LocalDatabase;
    TActionCallbackHooks& callbacks = ActionCallbacks->Hooks;
    callbacks.RefreshOwnName = [this] { ShowOwnName(); };
    callbacks.ShowInformation = [this](const QString& text) { TSkinMessage::Show(this, text); };
    callbacks.ShowFailure = [this](const QString& text) { TForm_messagebox::ShowNonModal(text, true, this); };
    callbacks.OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    callbacks.Deliver = [this](std::unique_ptr<TQvAction> action) { SendToColleagues(std::move(action)); };

    Dispatcher->Route(qvcmd::ModifyProfile, [this](const QString& body) { ApplyProfileChange(body); });
    Dispatcher->Route(qvcmd::CreateMeeting, [this](const QString& body) { ApplyMeetingChange(body); });
    Dispatcher->Route(qvcmd::CreateVote, [this](const QString& body) { ApplyVoteChange(body); });
    Dispatcher->Route(qvcmd::PictureReply, [this](const QString& body) { ReceivePicture(body); });
    Dispatcher->Route(qvcmd::VoteStateReply, [this](const QString& body) { ShowVoteView(body); });

    TalkHost().SendToColleagues = [this](std::unique_ptr<TQvAction> action, TQvAction::TActionEvent onFail) {
        SendToColleagues(std::move(action), std::move(onFail));
    };
}
