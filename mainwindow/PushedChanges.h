#pragma once
// Changes of profiles, pictures, meetings and votes, pushed by colleagues (commands 24,
// 134, 26, 43 and the vote state 144) or accepted for the user's own requests: applied
// to the directories and told to the open windows. Plain class; the main window keeps
// one and hands it the bodies (Tform_main::ApplyMeetingChange and friends delegate).
//
// Member and voter lists are edited as lists of whole ids (core/IdList.h).
#include "core/ContactRecords.h"
#include "core/U_Actions.h"

#include <QStringList>
#include <functional>
#include <memory>

class TBarNode;
class TQvClient;
class TUCGroupBar;
class TWindowRegistry;

// The state of a vote as reply 144 tells it, counted against the vote's record.
struct TVoteTally {
    QStringList Voted;    // voter ids, in reply order, each once
    QStringList NotVoted; // members who have not voted, in member order
    int Total = 0;        // members of the vote
    bool OwnVoted = false;
    QStringList Options; // the vote's options, in order
    QList<int> Counts;   // votes per option
    QString StatusText() const;
    QStringList ResultLines() const; // option "=" count
};
// voteContent: the decoded 投票内容 (entries "voter TAB option lines", each ended by NUL).
TVoteTally TallyVotes(const TTicketData& vote, const QString& voteContent, const QString& ownId);

// What the changes need of the rest of the program; an unset hook is skipped.
struct TPushedChangesHooks {
    std::function<void(int imageIndex, TBarNode* node)> AddPending;
    std::function<void(TBarNode* node)> RemovePending;
    // Asks the server for a colleague's picture (it comes back as command 134).
    std::function<void(const QString& id)> RequestHeadImage;
    // The arrival pop-up, when visible, drops its entry of a removed node.
    std::function<void(TBarNode* node)> MeetingRemovedFromPopup;
    // The main window's own picture: reload it from face/self (or the default).
    std::function<void()> OwnPictureChanged;
    // Hands an action to direct delivery (TSendP2pClient) / posts it to the session.
    std::function<void(std::unique_ptr<TQvAction> action)> Deliver;
    std::function<void(std::unique_ptr<TQvAction> action)> Post;
    // The handlers the main window posts its own requests with (ActionSucceeded/Failed).
    TQvAction::TActionEvent Succeeded;
    TQvAction::TActionEvent Failed;
};

class TPushedChanges {
public:
    TPushedChanges(TQvClient& client, TUCGroupBar* colleagues, TUCGroupBar* meetings, TUCGroupBar* recent,
                   TWindowRegistry* openWindows);

    TPushedChangesHooks Hooks;

    void ApplyProfileChange(const QString& body); // 24
    void ReceivePicture(const QString& body);     // 134
    void ApplyMeetingChange(const QString& body); // 26
    void ApplyVoteChange(const QString& body);    // 43
    void RemoveMeetingNode(TBarNode* node);
    void FlagNewVote(TBarNode* node);
    // The user leaves a meeting (or deletes it as its creator) / deletes a vote: the
    // request is posted; nothing changes here until the server accepts it.
    void LeaveMeeting(TBarNode* node);
    void DeleteVote(TBarNode* node);
    // Tells the meeting's creator that the user left ("已经主动退群").
    void NotifyMeetingLeft(TBarNode* node);

    // The account's face folder ("<account folder>/face/").
    QString FaceFolder() const;

    static const QString MeetingRoomsGroup; // "会议室"
    static const QString ChatsGroup;        // "多人会话"
    static const QString VotesGroup;        // "投票"

private:
    TBarNode* AddMeetingNode(int type, const QString& id, const QString& title, const QString& creator,
                             const QString& members);
    TBarNode* ListGroup(const QString& caption, int kind);
    int ImageIndex(int kind) const;

    TQvClient& m_client;
    TUCGroupBar* m_colleagues;
    TUCGroupBar* m_meetings;
    TUCGroupBar* m_recent;
    TWindowRegistry* m_openWindows;
};

// The rich text of a short notice line, as the chat windows send it (indent 250).
QString NoticeRichText(const QString& text);
