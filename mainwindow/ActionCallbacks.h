#pragma once
// The common handlers of the actions the main window and the other windows post:
// Succeeded (TQvAction::OnResponse) carries out what an accepted change means here and
// passes accepted profile, picture, meeting and vote changes on to the colleagues
// concerned; it registers accepted mass sends for the send-result display and opens
// the page of an accepted video-meeting invitation. Failed shows the failure text.
// The wiring connects both to the session's actionSucceeded / actionFailed; pass-on copies
// go through the session's direct delivery; what the main window shows is told by signals.
#include "platform/WindowMessages.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class TPushedChanges;
class TQvAction;
class TQvClient;
class TSession;
class TQvCreateMeetingAction;
class TQvCreateTicketAction;
class TQvDatabase;
class TUCGroupBar;
class THandleList;

class TActionCallbacks : public QObject {
    Q_OBJECT
public:
    TActionCallbacks(TSession& session, TPushedChanges& changes, TUCGroupBar* meetings,
                     QObject* parent = nullptr);
    QHash<QString, QString>* PendingSendTasks = nullptr;
    THandleList* TalkWindowHandles = nullptr;
    TQvDatabase* Database = nullptr; // the per-account log database takes 视频会议记录

    void Succeeded(TQvAction* action);
    void Failed(TQvAction* action);

    // The command-26 / command-43 body of an accepted request, as a push carries it.
    static QString MeetingChangeBody(const TQvCreateMeetingAction& action);
    static QString VoteChangeBody(const TQvCreateTicketAction& action);
    // The PendingSendTasks value of a mass send (empty: no entry); an MMS is named by its title
    // when it has one.
    static QString SendTaskLabel(int sendKind, const QString& content, const QString& title = {});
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
    void ProfileAccepted(const QString& fragment);
    void PictureAccepted(const QString& picture);
    void MeetingAccepted(const TQvCreateMeetingAction& action);
    void VoteAccepted(const TQvCreateTicketAction& action);
    void InvitationAccepted(const QString& plain);
    void TellTalkWindows(const QString& wText, LPARAM lParam);

    TSession& m_session;
    TQvClient& m_client;
    TPushedChanges& m_changes;
    TUCGroupBar* m_meetings;
};
