#pragma once
// IDirectoryLookup: what the session and the chat windows look up in the directories the
// main window holds (the colleagues and the meetings). Main thread only; the records
// belong to the directory and are shared, never copied, except OnlineColleagues.
//
// The directories' models implement it (session/directory/ModelDirectoryLookup.h); the session
// is given it by the wiring, and the windows reach it through DirectoryLookup().
#include "core/ContactRecords.h"

#include <QList>
#include <QString>
#include <memory>

class IDirectoryLookup {
public:
    virtual ~IDirectoryLookup() = default;
    // The colleague with this id; empty when the directory has no node for it.
    virtual std::shared_ptr<TFriendUser> FindColleague(const QString& id) const = 0;
    // Kind of a meeting node by meeting id: 2 meeting room, 3 multi-person chat, 0 when
    // the meeting directory does not hold it.
    virtual int MeetingKind(const QString& meetingId) const = 0;
    // Every colleague of the directory, in directory order.
    virtual QList<std::shared_ptr<TFriendUser>> ListColleagues() const = 0;
    // Copies of the colleagues who are online, hidden ones and those on a mobile included
    // (the recipients of the own profile and picture changes).
    virtual QList<TFriendUser> OnlineColleagues() const = 0;
};

// The directory of the current session (see CurrentSession), or none: without one a
// window shows what its own records hold.
const IDirectoryLookup* DirectoryLookup();
