#pragma once
// TModelDirectoryLookup: the colleague and meeting directories' models as the session and the
// chat windows look them up (session/DirectoryLookup.h). Either model may be absent.
#include "session/DirectoryLookup.h"

class TGroupBarModel;

class TModelDirectoryLookup : public IDirectoryLookup {
public:
    TModelDirectoryLookup(const TGroupBarModel* colleagues, const TGroupBarModel* meetings)
        : m_colleagues(colleagues), m_meetings(meetings)
    {
    }
    std::shared_ptr<TFriendUser> FindColleague(const QString& id) const override;
    int MeetingKind(const QString& meetingId) const override;
    QList<std::shared_ptr<TFriendUser>> ListColleagues() const override;
    QList<TFriendUser> OnlineColleagues() const override;

private:
    const TGroupBarModel* m_colleagues;
    const TGroupBarModel* m_meetings;
};
