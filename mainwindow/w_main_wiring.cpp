// The one place where the main window connects the subsystems: the session's handlers,
// the dispatcher's routed rows, the conversation hooks, the arrival pop-up and the
// transfer library's callback. Other units reach each other only through their own
// service headers; nothing else wires them together.
#include "mainwindow/w_main.h"

#include "core/DataModule.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"

void Tform_main::WireSubsystems()
{
    // Menus and buttons that open the other features.
    WireLaunchers();

    if (!QvClient)
        return;

    // Session and dispatcher.
    Dispatcher = std::make_unique<TServerDispatcher>(*QvClient, this);
    DirectoryLists = std::make_unique<TDirectoryListsAdapter>(Bars.ColleagueBar, Bars.MeetingBar);
    Dispatcher->SetDirectory(DirectoryLists.get());
    Dispatcher->SetColleagueListRequester([] { QvClient->PostAction(std::make_unique<TQvGetFriendAction>(QvClient)); });
    QvClient->OnReconnect = [this](TQvClient*) { ClientReconnected(); };
    QvClient->SetOnReceive([this](quint8 code, const QByteArray& body) { DispatchServerCommand(code, body); });

    // Sign-in replies.
    Dispatcher->Route(120, [this](const QString& body) { HandleLoginReply(body); });

    // Incoming conversation messages, pending list and tray.

    // Outgoing delivery, action callbacks and pushed changes.

    // File transfer.

    // Reminders.
}
