#pragma once
// TForm_createticket: the vote creation window (caption "创建投票"), one at a time,
// registered in OpenWindows as "创建投票" from creation to close; not modal. The opener
// may fill Participants before showing it. The entries are checked as a vote needs
// them, and "确定" posts the vote (command 43) through the main window and closes.
#include "conversations/TalkMembers.h"
#include "platform/ui/ToolWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QVBoxLayout;
class TTicketItem;

class TForm_createticket : public TToolWindow {
    Q_OBJECT
public:
    static constexpr const char* Caption = "创建投票";

    explicit TForm_createticket(QWidget* owner);

    TTalkMemberList Participants;

    QLineEdit* Edit1 = nullptr; // "投票主题"
    QTextEdit* memo1 = nullptr; // "投票说明"
    QWidget* spSkinScrollPanel1 = nullptr;
    QRadioButton* spSkinCheckRadioBox1 = nullptr; // "单选"
    QRadioButton* spSkinCheckRadioBox2 = nullptr; // "多选"
    QPushButton* SpeedButton1 = nullptr;          // "设置参与人员"
    QPushButton* spSkinSpeedButton1 = nullptr;    // "新增选项"
    QPushButton* spSkinSpeedButton2 = nullptr;    // "确定"
    QPushButton* spSkinSpeedButton3 = nullptr;    // "取消"
    QLabel* ParticipantsLabel = nullptr;

    TTicketItem* AddOption();
    const QList<TTicketItem*>& Options() const { return m_options; }
    // The option texts in row order, empty ones skipped; duplicate is set when a text
    // repeats (compared without regard to case).
    QStringList CollectOptions(bool* duplicate) const;
    void spSkinSpeedButton2Click();
    // "设置参与人员": the participant chooser in its picking mode.
    void SpeedButton1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RemoveOption(TTicketItem* item);
    void ShowParticipants();
    QList<TTicketItem*> m_options;
    QVBoxLayout* m_rows = nullptr;
};
