#pragma once
// TChatRequests: what the chat windows ask of the main window, as signals. The windows
// emit them on the one object of the process (ChatRequests()); the main window's wiring
// (mainwindow/w_main_wiring.cpp) connects them. Nothing happens while nobody listens.
#include <QObject>
#include <QString>
#include <QStringList>

class TChatRequests : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // Open the conversation of a colleague / a meeting (reply links, member lists).
    void openFriendTalk(const QString& colleagueId);
    void openMeetingTalk(const QString& meetingId);
    // Put a colleague or meeting first among the recent contacts and store it.
    void addRecentContact(const QString& id);
    // The user leaves the meeting with this id (the directory's leave request).
    void leaveMeeting(const QString& meetingId);
    // A command of the member menus on one colleague, by its menu entry: "N9" SMS, "N10" send
    // a file, "N11" details, "N12" history, "N13" the network phone (the feature check, also
    // for a colleague the directory lacks). Nothing else happens when the directory lacks
    // the colleague or the command is not one of these.
    void colleagueCommand(const QString& colleagueId, const QString& command);
    // A chat's "发送短信" to several colleagues: the single-SMS window to their mobile numbers
    // (colleagues the directory lacks are left out).
    void sendSmsToColleagues(const QStringList& colleagueIds);
};

TChatRequests& ChatRequests();
