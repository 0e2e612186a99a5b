#pragma once
// TChatOpener: every road to a conversation ends here. It opens the chat window of a
// directory node, or brings the open one forward; a new window shows the chat's unread
// lines of the conversations, or another display (the arrival pop-up's preview) shows them.
// Opening takes the entry off the pending list (pendingCleared); lines that still wait put
// it back on the pending list of the conversations.
#include "session/directory/PendingMessages.h"

#include <QList>
#include <QObject>
#include <QString>

class QTextEdit;
class QWidget;
class TBarNode;
class TUCGroupBar;
struct TDirectoryBars;

class TChatOpener : public QObject {
    Q_OBJECT
public:
    // The windows it opens belong to owner; the bars exist already.
    TChatOpener(const TDirectoryBars& bars, QWidget* owner);

    // Brings the open window of a key forward; false when none is open.
    bool FocusTalkWindow(const QString& key);
    // A colleague's chat (tree nullptr: the colleague directory; node nullptr: its selection),
    // or a department's chat for a group node.
    void OpenFriendTalk(TUCGroupBar* tree, TBarNode* node);
    // The chat with a sender whom the colleague directory does not hold (named by the id):
    // its window opens with the unread lines, or the open one comes forward.
    void OpenUnlistedTalk(const QString& senderId);
    // With a target (the preview's display) the meeting's unread lines go there; returns the
    // lines shown there.
    int OpenMeetingTalkEx(TUCGroupBar* tree, TBarNode* node, QTextEdit* target);
    // The node's unread lines into the target display; returns how many it shows.
    int ReplayPendingMessages(TBarNode* node, QTextEdit* target);
    // A vote: its state is asked of the server (the vote view opens with the answer).
    void OpenTicket(TUCGroupBar* tree, TBarNode* node);
    void SendFileToFriend(TBarNode* node);
    void DirectoryNodeDblClick(TUCGroupBar* tree, TBarNode* node);
    // The conversation of a node of any directory (arrival pop-up, preview, tray).
    void OpenNodeConversation(TBarNode* node);
    // A colleague's window shake: the chat opens and shakes, with a toast.
    void ShowWindowShake(const QString& senderId);
    // The meeting directory, or the recent contacts while only they are shown.
    TUCGroupBar* CurrentMeetingTree() const;

signals:
    void pendingCleared(TBarNode* node);
    void toastDue(const QString& title, const QString& text, const QString& link);

private:
    // The colleague node standing for a node of any directory (recent entries name a colleague).
    TBarNode* ColleagueNodeOf(TUCGroupBar* tree, TBarNode* node) const;
    // Every node of the colleague directory listing this colleague (a colleague may be in
    // several departments); the given node first.
    QList<TBarNode*> ColleagueNodes(TBarNode* node) const;
    void FinishOpening(TUCGroupBar* tree, TBarNode* node);

    const TDirectoryBars& m_bars;
    QWidget* m_owner;
    TPendingMessages m_pending; // the conversations' pending list over the bars' directories
};
