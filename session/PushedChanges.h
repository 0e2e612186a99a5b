#pragma once
// Changes of profiles, pictures, meetings and votes, pushed by colleagues (commands 24,
// 134, 26, 43) or accepted for the user's own requests: applied to the directories and
// told to the open windows. The session decodes the bodies (session/commands/); this class
// takes the decoded changes and applies them to the directories' models. Requests (posting,
// direct delivery, a colleague's picture) go through the session; what the rest of the main
// window must hear is told by signals.
//
// Member and voter lists are edited as lists of whole ids (core/IdList.h).
#include "core/ContactRecords.h"
#include "core/U_Actions.h"
#include "session/commands/MeetingChange.h"
#include "session/commands/Picture.h"
#include "session/commands/ProfileChange.h"
#include "session/commands/VoteChange.h"

#include <QObject>
#include <QString>

class IChatForms;
class TBarNode;
class TGroupBarModel;
class TQvClient;
class TSession;
class TWindowRegistry;

class TPushedChanges : public QObject {
    Q_OBJECT
public:
    // The open windows may be missing (nothing is told then); forms make the notice of a
    // meeting left.
    TPushedChanges(TSession& session, TGroupBarModel& colleagues, TGroupBarModel& meetings,
                   TGroupBarModel& recent, TWindowRegistry* openWindows, const IChatForms& forms,
                   QObject* parent = nullptr);

    void ApplyProfileChange(const command::TProfileChange& change); // 24
    void ReceivePicture(const command::TPicture& picture);          // 134
    void ApplyMeetingChange(const command::TMeetingChange& change); // 26
    void ApplyVoteChange(const command::TVoteChange& change);       // 43
    void RemoveMeetingNode(TBarNode* node);
    void FlagNewVote(TBarNode* node);
    // The user leaves a meeting (or deletes it as its creator) / deletes a vote: the
    // request is posted; nothing changes here until the server accepts it.
    void LeaveMeeting(TBarNode* node);
    void DeleteVote(TBarNode* node);
    // Tells the meeting's creator that the user left ("已经主动退群").
    void NotifyMeetingLeft(TBarNode* node);
    // The request by which the user leaves a meeting room or multi-person chat (type 0 or 1)
    // that `creator` made: its deletion when the user made it, else the user's going out of
    // it. The caller sets the final members and posts it.
    static std::unique_ptr<TQvCreateMeetingAction>
    LeaveRequest(TQvClient& client, const TMeetingData& meeting, quint8 meetingType, const QString& creator);

    // The account's face folder ("<account folder>/face/").
    QString FaceFolder() const;

    static const QString MeetingRoomsGroup; // "会议室"
    static const QString ChatsGroup;        // "多人会话"
    static const QString VotesGroup;        // "投票"

signals:
    // A new vote waits on its node (the pending list lists it with this image).
    void voteFlagged(int imageIndex, TBarNode* node);
    // A meeting, chat or vote node is about to go: the pending list and the arrival pop-up
    // drop it (they only compare the node).
    void nodeRemoving(TBarNode* node);
    // The user's own picture changed: reload it from face/self.
    void ownPictureChanged();

private:
    TBarNode* AddMeetingNode(int type, const QString& id, const QString& title, const QString& creator,
                             const QString& members);
    TBarNode* ListGroup(const QString& caption, int kind);
    int ImageIndex(int kind) const;

    TSession& m_session;
    TQvClient& m_client;
    TGroupBarModel& m_colleagues;
    TGroupBarModel& m_meetings;
    TGroupBarModel& m_recent;
    TWindowRegistry* m_openWindows;
    const IChatForms& m_forms;
};
