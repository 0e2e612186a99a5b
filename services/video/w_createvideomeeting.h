#pragma once
// 创建修改视频会议: creates a video meeting on the company's web-conferencing service and
// announces it to the communication server (Mode 0), or changes the members of a meeting
// the user hosts (Mode 1). The service is asked without waiting: the window keeps
// answering while it waits, and its answer either closes the window or says what failed.
#include "conversations/ConversationServices.h"
#include "platform/ui/ToolWindow.h"

#include <functional>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTimeEdit;

class TForm_createvideomeeting : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_createvideomeeting(QWidget* owner);

    int Mode = 0;   // 0 a new meeting, 1 change the members of ConfId
    QString ConfId; // Mode 1 only

    QLineEdit* spSkinEdit1 = nullptr; // 会议名称
    QDateEdit* AtDate = nullptr;
    QTimeEdit* AtTime = nullptr;               // 会议开始时间
    QTimeEdit* DateTimePicker2 = nullptr;      // 会议结束时间
    QListWidget* ListView1 = nullptr;          // 人员名单
    QCheckBox* spSkinCheckRadioBox1 = nullptr; // 是否短信通知
    QPushButton* Button1 = nullptr;            // 添加修改与会人员
    QPushButton* Button3 = nullptr;            // 确定(&Y)
    QPushButton* spSkinButton2 = nullptr;      // 取消(&N)
    QPushButton* spSkinButton1 = nullptr;      // 查看资费标准

    // The members in list order; AddMember appends one not listed yet.
    const TTalkMemberList& Members() const { return m_members; }
    bool AddMember(const QString& id, std::shared_ptr<TFriendUser> record);
    void SetMembers(const TTalkMemberList& members);

    void FormShow();
    void Button1Click();
    void Button3Click();
    void spSkinButton1Click();
    // True while the service is asked (the confirm button is off meanwhile).
    bool Waiting() const { return m_waiting; }
    // Colleagues dragged from the colleague directory join the list (each once); true when
    // the drag came from there.
    bool DropColleagues(const class QMimeData* mime);
    // A drag of members out of the list ended: when another control took the drop, the
    // selected members leave the list.
    void MembersDragged(Qt::DropAction done);

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Refuse(const QString& text);
    void Announce(const QString& confId);
    void FillList();

    TTalkMemberList m_members;
    bool m_shown = false;
    bool m_waiting = false;
};
