#pragma once
// The common handlers of the actions the main window and the other windows post, connected
// to the session's accepted / failed signals when made: an accepted change is carried out
// here and passed on to the colleagues concerned (profile, picture, meeting and vote
// changes); an accepted video-meeting invitation opens its page. A failure shows its text. Pass-on copies go
// through the session's direct delivery; what the main window shows is told by signals.
#include "core/U_Actions_results.h"
#include "platform/WindowMessages.h"

#include <QObject>
#include <QString>
#include <QUrl>

class TPushedChanges;
class TQvClient;
class TSession;
class TQvDatabase;
class TGroupBarModel;
class THandleList;

class TActionCallbacks : public QObject {
    Q_OBJECT
public:
    TActionCallbacks(TSession& session, TPushedChanges& changes, TGroupBarModel& meetings,
                     QObject* parent = nullptr);
    THandleList* TalkWindowHandles = nullptr;
    TQvDatabase* Database = nullptr; // the per-account log database takes 视频会议记录

    // What an accepted action of each kind means (the session's signals of the same names).
    void ProfileAccepted(const actionresult::TProfile& profile);
    void PictureAccepted(const actionresult::TPicture& picture);
    void MeetingAccepted(const actionresult::TMeeting& meeting);
    void ChatAccepted(const actionresult::TChat& chat);
    void VoteAccepted(const actionresult::TVote& vote);
    // A reported action failed with this failure text (empty: none).
    void Failed(const QString& failText);

    // The command-26 / command-43 body of an accepted request, as a push carries it.
    static QString MeetingChangeBody(const actionresult::TMeeting& meeting);
    static QString VoteChangeBody(const actionresult::TVote& vote);
    // The page of a video-meeting invitation; empty when the office-assistant address is
    // not an http(s) one.
    static QUrl VideoMeetingUrl(const QString& oaUrl, const QString& confId, const QString& companyCode,
                                const QString& displayName);
    // Form encoding of code-page-936 bytes: blank "+", letters, digits and "-_.*" as
    // they are, everything else "%" and two lower-case hex digits.
    static QString FormEncode(const QString& text);

signals:
    // The user's own name changed (the name label with its presence suffix).
    void ownNameChanged();
    // A notice for the skinned information box (shown without waiting).
    void information(const QString& text);
    // A failure text for the failure box (only "是 (&Y)", not modal).
    void failure(const QString& text);
    // An action without a failure text failed while the user is away: the idle timer then
    // brings the user back online at the next input, as after an automatic away.
    void failedWhileAway();
    // The user's own picture became the default one.
    void ownPictureRemoved();
    // A checked http(s) address to open in the browser.
    void openUrl(const QUrl& url);

private:
    void InvitationAccepted(const QString& plain);
    void TellTalkWindows(const QString& wText, LPARAM lParam);

    TSession& m_session;
    TQvClient& m_client;
    TPushedChanges& m_changes;
    TGroupBarModel& m_meetings;
};
