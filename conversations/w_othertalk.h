#pragma once
// TForm_othertalk: the conversation window with one colleague, and the window that
// writes to every member of a department (more than one member).
//
// The main window creates it owned by itself, fills Members (and DepartmentKey for a
// department) and shows it. At its first show it registers in OpenWindows under the
// colleague's id, or under DepartmentKey + byte 0xFF + the own id for a department,
// unless that key is taken; it is listed in TalkWindowHandles from creation. Both
// entries go when it closes; the window then frees itself. A window whose member list
// stayed empty was never registered and is freed by its creator.
#include "conversations/TalkWindow.h"
#include "conversations/TransferPanelOffline.h"
#include "core/U_BaseClass.h"

#include <QPixmap>
#include <QPointer>

class QMimeData;

class TForm_othertalk : public TTalkWindow, public TOfflineFileHost {
    Q_OBJECT
public:
    explicit TForm_othertalk(QWidget* owner);

    // The department node's caption followed by its id; empty for one colleague.
    QString DepartmentKey;

    // Contact card.
    QLabel* Image_selfUseShow = nullptr;
    QLabel* Image_friendUseShow = nullptr;
    QPixmap Image_SelfRoot;                    // the default picture
    QPixmap Image_friend;                      // the colleague's picture in colour
    QLabel* Label_mobile = nullptr;            // "手机："
    QLabel* Label_phone = nullptr;             // "电话："
    QLabel* Label_email = nullptr;             // "邮箱："
    QLabel* Label_fax = nullptr;               // "传真："
    QToolButton* SpeedButton2 = nullptr;       // "多人会话"
    QToolButton* SpeedButton5 = nullptr;       // "发送短信"
    QToolButton* SpeedButton1 = nullptr;       // "视频会议"
    QToolButton* spSkinSpeedButton6 = nullptr; // "抖动"
    QToolButton* SpeedButton9 = nullptr;       // "插入图片"
    QToolButton* SpeedButton13 = nullptr;      // "截取屏幕"

    bool IsDepartment() const { return Members.size() > 1; }
    // The key this window registers under when shown (empty without members).
    QString RegistryKeyFor() const;

    // 0 contact card, 1 member list, 2 history, 3 file transfers (only with items).
    void ShowRightPanel(int mode) { SwitchRightPanel(mode); }
    // An incoming file offer of the file-transfer library (offer key, sender id): registers
    // the file page as the area and shows the accept bar.
    void ShowFileOffer(const QString& offerKey, qint64 senderId);
    // The colleague's unread lines of the conversations, as the window opens (headers black
    // or red); they become read.
    void ShowUnread(bool black);

    // Files: "发送文件", drops and the transfer library.
    void SpeedButton4Click() override;
    // -1 every other member absent, 0 all present (or the user declined), 1 some absent.
    int CheckRecipientsOnline(bool* declined = nullptr);
    void SendFileTo(const QString& path) override;
    // The chat message that tells an absent member about a file.
    void SendFileNotice(const QString& memberId, const QString& path);
    // The area key of this window's transfers (empty for one colleague).
    QString TransferGroupKey() const;
    // Offline files need their settings (the offline settings file, or config/Im.ini).
    static bool OfflineFilesOn();
    // Uploads the paths as offline files under the own id.
    void StartOfflineSend(const QStringList& paths) override;
    // The click on a received notice's link: downloads the file the member left.
    void StartOfflineReceive(const QString& linkText) override;

    // The send command: checks, hands one chat action to the delivery, shows and stores it.
    void Button4Click() override;
    // Shows and stores the input as the user's message sent at t, then clears the input.
    void ShowSentMessage(const QDateTime& t, const QByteArray& rich);
    // "抖动": shakes the own window and sends the members a shake.
    void spSkinSpeedButton6Click();
    // A window may send when it has one member or its caption holds "发送消息".
    bool MaySend() const;
    // The failure handler of the server copy of a message this window sent. It may run after
    // the window closed: it then hands the text to the chat window of the first recipient
    // the directory knows.
    static void SendFailed(QPointer<TForm_othertalk> window, TQvAction* sender);
    // Lines whose sending failed ("消息发送超时"), offered again by the link "重新发送".
    QList<TOutgoingMessage> Undelivered;
    // "重新发送" of one failed line (its mark): the line goes out again with the same mark,
    // so that a receiver that has it already keeps one copy.
    void ResendUndelivered(const QString& deliveryId);
    // The member list's menu at a position of the list.
    void MemberMenu(const QPoint& at);
    // That menu's entries for the member id; false when the id is no member.
    bool FillMemberMenu(QMenu& menu, const QString& id);
    // A link of the contact card: "mobile", "phone" or "email".
    void CardLinkClick(const QString& link);
    // Colleagues of the directory dropped on the card or the member list: a new
    // multi-person chat of them and the window's members, whose window opens (and this one
    // closes) once the meeting directory lists it. Nothing when nobody new was dropped.
    void DropColleagues(const QStringList& ids);
    // Whether a drag carries colleagues of the directory; with a window position, whether
    // that position is on the card or the member list.
    bool AcceptsColleagues(const QMimeData* mime, const QPoint* at = nullptr) const;
    // The colleague's picture on the card: grey while the colleague is offline or hidden.
    void GreyPictureIfAbsent();

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;
    bool HasRunningTransfers() const override;
    QString HistoryContactId() const override
    {
        return IsDepartment() || Members.isEmpty() ? QString() : Members.first().Id;
    }
    void StopTransfers() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool HandleTalkMessage(TWindowMessageEvent& message) override;
    bool HandleLinkCommand(const QString& text) override;
    QString ChatKey() const override;
    void ShowLine(const TChatLine& line) override;

private:
    void ShowShake();
    void ShowSendTimeout(const QString& rich, const QString& deliveryId);
    // Sends the line and shows it as the user's own.
    void SendOutgoing(const TOutgoingMessage& message);
    // Only sends it (a resend: the line is shown already).
    void DeliverOutgoing(const TOutgoingMessage& message);
    void PictureChanged(const QString& id, bool removed);
    // The colleague's stored picture when current, else the default while the server is
    // asked for it.
    void ShowColleaguePicture();
    void FillCard();
    void ShowAbsenceLine();
};
