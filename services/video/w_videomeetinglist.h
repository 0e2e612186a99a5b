#pragma once
// 视频会议列表: the video meetings the client knows from the web-conferencing service,
// taken again every second from the client's meeting list (asked of the service when the
// window opens). The host changes, deletes, reminds and copies the join address of his
// meetings; an invited user joins a running one in the browser.
#include "core/VideoMeetingItem.h"
#include "platform/ui/ToolWindow.h"

#include <QList>

class QPushButton;
class QTimer;
class QTreeWidget;

class TForm_videomeetinglist : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_videomeetinglist(QWidget* owner);

    // The meetings as taken at the last tick.
    QList<TVideoMeetingItem> Meetings;

    QTreeWidget* spSkinListView1 = nullptr; // 会议名称, 主持人, 开会时间, 状态
    QTimer* Timer1 = nullptr;
    QPushButton* spSkinButton2 = nullptr; // 创建
    QPushButton* spSkinButton3 = nullptr; // 修改
    QPushButton* spSkinButton4 = nullptr; // 删除
    QPushButton* spSkinButton5 = nullptr; // 发送短信提醒
    QPushButton* spSkinButton6 = nullptr; // 复制会议地址到剪贴板
    QPushButton* spSkinButton7 = nullptr; // 进入会议
    QPushButton* Button4 = nullptr;       // 取消(&N)

    void Timer1Timer();
    void spSkinListView1SelectItem();
    void spSkinButton2Click();
    void spSkinButton3Click();
    void spSkinButton4Click();
    void spSkinButton5Click();
    void spSkinButton6Click();
    void spSkinButton7Click();

private:
    // The meeting of the selected row, or none.
    const TVideoMeetingItem* Selected() const;
    void Fill();
};
