#pragma once
// The main window's directory bars listening to a session, as the fuzz programs feed them.
#include "core/U_BaseClass.h"
#include "core/VideoMeetings.h"
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryIcons.h"
#include "session/Session.h"

#include <QWidget>
#include <memory>

namespace fuzzsupport {

// The four bars with the program's pictures, and a session object that never connects
// whose lists and presence changes go into them.
struct TDirectorySetup {
    std::unique_ptr<TDirectoryImages> small = std::make_unique<TDirectoryImages>(BuildSmallImageList());
    std::unique_ptr<TDirectoryImages> states = std::make_unique<TDirectoryImages>(BuildStateImageList());
    QWidget owner; // after the pictures: the bars it owns use them until they go
    TDirectoryBars bars = CreateDirectoryBars(&owner, small.get(), states.get());
    TQvClient client{false};
    TSession session{client};
    TDirectoryLists lists{session, bars.ColleagueBar, bars.MeetingBar};

    TDirectorySetup() { client.MeetingThread = std::make_shared<TVideoMeetings>(); }
};

} // namespace fuzzsupport
