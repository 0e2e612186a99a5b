#pragma once
// The main window's directory bars and dispatcher as the fuzz programs feed them.
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "session/ServerDispatch.h"

#include <QWidget>
#include <memory>

namespace fuzzsupport {

// A main window that takes every call and does nothing.
struct TQuietWindow : IDispatchWindow {
    bool entered = false;
    void MarkAlive() override {}
    bool MainUIEntered() const override { return entered; }
    void SetMainUIEntered(bool e) override { entered = e; }
    void EnterMainUI() override {}
    void RefreshColleagueList() override {}
    void LoadRecentContacts() override {}
    void ShowColleagueDetails(const TColleagueDetails&) override {}
    void ShowInformation(const QString&) override {}
    IMainWindowSwitches* ParameterSwitches() override { return nullptr; }
};

// The four bars with the program's pictures, the dispatcher routed into them, and a
// session object that never connects.
struct TDirectorySetup {
    std::unique_ptr<TDirectoryImages> small = std::make_unique<TDirectoryImages>(BuildSmallImageList());
    std::unique_ptr<TDirectoryImages> states = std::make_unique<TDirectoryImages>(BuildStateImageList());
    QWidget owner; // after the pictures: the bars it owns use them until they go
    TDirectoryBars bars = CreateDirectoryBars(&owner, small.get(), states.get());
    TDirectoryListsAdapter lists{bars.ColleagueBar, bars.MeetingBar};
    TQvClient client{false};
    TQuietWindow window;
    TServerDispatcher dispatcher{client, &window};

    TDirectorySetup()
    {
        client.MeetingThread = std::make_shared<TVideoMeetings>();
        dispatcher.SetDirectory(&lists);
        dispatcher.SetColleagueListRequester([] {});
    }
};

} // namespace fuzzsupport
