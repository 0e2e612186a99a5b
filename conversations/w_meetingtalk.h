#pragma once
// TForm_meetingtalk: the conversation window of one meeting room or multi-person chat.
//
// The main window creates it owned by itself, sets the meeting's identity and members
// and shows it. At its first show it registers in OpenWindows under MeetingId unless
// the key is taken; it is listed in TalkWindowHandles from creation. Both entries go
// when it closes; the window then frees itself.
#include "conversations/MeetingMembers.h"
#include "conversations/TalkWindow.h"
#include "conversations/TransferPanelOffline.h"

#include <QPointer>

class QLineEdit;
class QMenu;
class QMimeData;
class TQvAction;

class TForm_meetingtalk : public TTalkWindow, public TOfflineFileHost {
    Q_OBJECT
public:
    explicit TForm_meetingtalk(QWidget* owner);

    qint64 CreatorId = 0;
    QString MeetingTitle;
    QString MeetingId;
    bool Fixed = false;
    quint8 MeetingKind = 0; // 0 meeting room, 1 multi-person chat

    QToolButton* SpeedButton6 = nullptr;     // "退出会议"
    QToolButton* SpeedButton2 = nullptr;     // "成员管理"
    QToolButton* SpeedButton5 = nullptr;     // "发送短信"
    QToolButton* SpeedButton1 = nullptr;     // "视频会议"
    QToolButton* spPngImageView1 = nullptr;  // member search toggle
    QLineEdit* MemberFilterEdit = nullptr;   // the member search box, while open
    QListWidget* MemberFilterList = nullptr; // its results, while there are any
    QMenu* spSkinPopupMenu1 = nullptr;       // the member menu, once prepared

    // 1 member list, 2 history, 3 file transfers (only with items).
    void ShowRightPanel(int mode) { SwitchRightPanel(mode); }
    // An incoming file offer of a member.
    void ShowFileOffer(qint64 senderId);
    // The meeting's unread lines of the conversations, as the window opens; they become read
    // (a file offer among them shows the window).
    void ShowUnread();
    // Files (w_meetingtalk_files.cpp): "发送文件", drops, offline files and notices.
    void SendFileTo(const QString& path) override;
    void SendFileNotice(const QString& memberId, const QString& path);
    void StartOfflineSend(const QStringList& paths) override;
    void StartOfflineReceive(const QString& linkText) override;
    // Adds and removes members as a meeting-change push lists them.
    void ChangeMembers(const QString& added, const QString& removed);

    // Ctrl+V and "粘贴(&P)" of the input box (see TTalkWindow::PasteFromClipboard).
    QString PasteClipboard() { return PasteFromClipboard(); }
    // Sends the input to the members (command 30), then shows and stores it.
    void Send();
    void Button4Click() override { Send(); }
    // Shows and stores what was just sent.
    void ShowOwnMessage(const QByteArray& rtf, const QDateTime& time);
    // The server copy of a message was not delivered: shown again with "消息发送超时" in
    // this window, or in the meeting's window opened anew when this one has closed.
    static void DeliveryFailed(const QPointer<TForm_meetingtalk>& window, TQvAction* action);
    // Lines whose sending failed, offered again by the link "重新发送".
    QList<TOutgoingMessage> Undelivered;
    // "重新发送" of one failed line (its mark): the line goes out again with the same mark,
    // so that a receiver that has it already keeps one copy.
    void ResendUndelivered(const QString& deliveryId);
    // "退出会议": asks, posts the leave request and closes.
    void LeaveMeetingClick();
    // "成员管理": the participant chooser in mode 1.
    void ManageMembers();
    // Members dragged in (ids of colleagues) or out (ids of members) by the user.
    void DropColleagues(const QStringList& ids);
    void DragMembersOut(const QStringList& ids);
    // The user created the meeting: may drag members out; cannot leave.
    bool IsCreator() const;
    // A drag over the member list: accepted when it carries colleagues of the directory
    // and the meeting is not fixed. Dropping it adds them.
    bool AcceptsDrop(const QMimeData* mime) const;
    void DropMime(const QMimeData* mime);
    // A drag of the selected members ended; outside the member list it drags them out.
    void MemberDragEnded(bool outsideList);

    // The member search box: opened and closed by spPngImageView1.
    void ToggleMemberFilter();
    // Lists "group  name(id)" of every member whose name contains the text.
    void FilterMembers(const QString& text);
    // A click on a result opens that colleague's conversation.
    void OpenFilteredMember(int row);

    // The member menu (made at first use): entries shown and enabled for the selected member.
    void PrepareMemberMenu();
    // One entry of the member menu ("N7", "N9", ... "N14") on the selected member.
    void MemberMenuCommand(const QString& name);

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    bool HasRunningTransfers() const override;
    QString HistoryContactId() const override { return MeetingId; }
    bool HistoryOfMeeting() const override { return true; }
    bool TransfersShownWithoutRecipients() const override { return true; }
    QString& LastFileFolder() override;
    bool HandleTalkMessage(TWindowMessageEvent& message) override;
    bool HandleLinkCommand(const QString& text) override;
    QString ChatKey() const override;
    void ShowLine(const TChatLine& line) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool HandleFileMessage(TWindowMessageEvent& message);
    void ShowSendTimeout(const QString& rtf, const QString& deliveryId);
    // Sends the line and shows it as the user's own.
    void SendOutgoing(const TOutgoingMessage& message);
    // Only sends it (a resend: the line is shown already).
    void DeliverOutgoing(const TOutgoingMessage& message);
    void PostChange(const TMeetingChange& change);
    const TTalkMember* SelectedMember() const;
    void ApplyGeometry();
    void SaveGeometry() const;
};
