#pragma once
// TDirectoryLookup: the main window's colleague and meeting directories as the session and
// the chat windows look them up (session/DirectoryLookup.h). Either bar may be absent.
#include "session/DirectoryLookup.h"

class TUCGroupBar;

class TDirectoryLookup : public IDirectoryLookup {
public:
    TDirectoryLookup(const TUCGroupBar* colleagues, const TUCGroupBar* meetings)
        : m_colleagues(colleagues), m_meetings(meetings)
    {
    }
    std::shared_ptr<TFriendUser> FindColleague(const QString& id) const override;
    int MeetingKind(const QString& meetingId) const override;
    QList<std::shared_ptr<TFriendUser>> ListColleagues() const override;
    QList<TFriendUser> OnlineColleagues() const override;

private:
    const TUCGroupBar* m_colleagues;
    const TUCGroupBar* m_meetings;
};
