#pragma once
// The commands of the directory menus: the colleague group and member menus (PopupMenu10,
// PopupMenu5) and the meeting group and item menus (PopupMenumeetingtitle, PopupMenu6).
// Which entries a menu shows is decided in DirectoryMenus; this object builds the menus,
// applies those states when a menu opens and runs the commands. What a command opens in
// another part of the program (a chat, a history, a vote) goes through IDirectoryActions.
#include "mainwindow/DirectoryBars.h"
#include "mainwindow/DirectoryMenus.h"
#include "session/directory/GroupBarNode.h"

#include <QObject>

class QMenu;
class QWidget;

// What the directory commands ask of the rest of the program.
class IDirectoryActions {
public:
    virtual ~IDirectoryActions() = default;
    virtual void OpenFriendTalk(TUCGroupBar* tree, TBarNode* node) = 0;
    virtual void OpenMeetingTalk(TUCGroupBar* tree, TBarNode* node) = 0;
    virtual void OpenTalkHistory(TUCGroupBar* tree, TBarNode* node) = 0;
    virtual void ViewFriendDetails(TBarNode* node) = 0;
    virtual void SendFileToFriend(TBarNode* node) = 0;
    // The tree the meeting item menu works on (meetings or recent contacts).
    virtual TUCGroupBar* CurrentMeetingTree() const = 0;
    virtual void LeaveMeeting(TBarNode* node) = 0;
    virtual void DeleteVote(TBarNode* node) = 0;
    // "发起投票" of the meeting group menu (no participants) and of the colleague menu.
    virtual void StartVote() = 0;
    virtual void StartVote(const TMemberList& colleagues) = 0;
    virtual void ClearRecentContacts() = 0;
};

class TDirectoryCommands : public QObject {
    Q_OBJECT
public:
    // The menus are children of owner (also the parent of the questions asked).
    TDirectoryCommands(QWidget* owner, const TDirectoryBars& bars, IDirectoryActions& actions);

    // Sets the menus on the bars.
    void AttachMenus();
    QMenu* ColleagueGroupMenu() const { return m_popupMenu10; }
    QMenu* ColleagueMemberMenu() const { return m_popupMenu5; }
    QMenu* MeetingGroupMenu() const { return m_popupMenumeetingtitle; }
    QMenu* MeetingItemMenu() const { return m_popupMenu6; }
    QList<QMenu*> Menus() const;

    // The menus' states for the current selection (run when a menu opens).
    void PopupMenu10Popup();
    void PopupMenu5Popup();
    void PopupMenumeetingtitlePopup();
    void PopupMenu6Popup();

    void ColleagueGroupCommand(const QString& name);
    void ColleagueMemberCommand(const QString& name);
    void MeetingGroupCommand(const QString& name);
    void MeetingItemCommand(const QString& name);
    // "在线会议" of the meeting item menu: a new video meeting with the meeting's members.
    void N29Click(TBarNode* node);
    // A message to the selected department (its own members).
    void N41Click();
    // A multi-person chat of the selected colleagues; it opens once the server accepted it
    // and it is in the meeting directory (looked for NewChatWaitTicks times).
    void N37Click();
    static constexpr int NewChatWaitTicks = 60;
    static constexpr int NewChatWaitTickMs = 100;
    // Leaves every multi-person chat after asking.
    void N7Click();

    // False for a feature the account lacks (said to the user).
    bool CheckFeature(const QString& feature);
    // The colleagues a group command addresses: one node gives its group's direct members,
    // several the selected colleagues with their groups expanded, none every colleague.
    // Asks first when nothing is selected and they are many (confirmed false when declined).
    TMemberList SelectedColleagues(bool* confirmed);
    dirmenu::TColleagueFacts SelectedColleagueFacts() const;
    // The colleagues among the members of a meeting node ("发送短信", "发送彩信" of its menu).
    TMemberList MeetingColleagues(const TBarNode* node) const;

private:
    void OpenWhenListed(const QString& id, int ticksLeft);

    QWidget* m_owner;
    TDirectoryBars m_bars;
    IDirectoryActions& m_actions;
    QMenu* m_popupMenu10 = nullptr;
    QMenu* m_popupMenu5 = nullptr;
    QMenu* m_popupMenumeetingtitle = nullptr;
    QMenu* m_popupMenu6 = nullptr;
};
