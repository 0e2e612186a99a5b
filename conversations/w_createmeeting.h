#pragma once
// TForm_createmeeting: the participant chooser (caption "选择与会人员"), shown modally
// and freed by its opener. Mode 0 creates a meeting room or multi-person chat from the
// chosen colleagues and the typed name, mode 1 changes the members of one, mode 2 only
// picks the participants of a video meeting. The colleague directory is browsed on the
// left level by level (double click opens a group, "回上一层" goes back); colleagues and
// whole groups are chosen on the right (Chosen, which the opener may prefill, holds the
// chosen colleagues with groups resolved once confirmed). Confirming modes 0 and 1 posts the create-meeting
// request (command 26) with the added, removed and final member lists; mode 2 only hands the choice back in
// Chosen.
#include "conversations/ColleagueDirectoryService.h"
#include "conversations/TalkMembers.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TForm_createmeeting : public QDialog {
    Q_OBJECT
public:
    explicit TForm_createmeeting(QWidget* owner = nullptr);

    int Mode = 0; // 0 new, 1 change members, 2 pick for a video meeting
    TTalkMemberList Chosen;
    TTalkMemberList PreviousMembers;
    bool MayRemove = false;
    QString MeetingId;
    bool AutoName = false;
    qint64 CreatorId = 0;
    quint8 MeetingType = 0; // 0 meeting room, 1 multi-person chat
    bool Confirmed = false;

    QListWidget* ListView1 = nullptr; // "从列表中选择"
    QListWidget* ListView2 = nullptr; // "选中用户"
    QPushButton* Button1 = nullptr;   // "添加  >>"
    QPushButton* Button2 = nullptr;   // "<<  删除"
    QPushButton* Button3 = nullptr;   // "全部添加  >>"
    QPushButton* Button4 = nullptr;   // "<<  全部删除"
    QLabel* Label1 = nullptr;         // "会议名称:"
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button5 = nullptr;       // "确定"
    QPushButton* spSkinButton2 = nullptr; // "取消"

    // The lists behind the two list views.
    TParticipantChooser& Lists() { return m_lists; }
    // Shows the top level (empty id) or a group of the directory on the left.
    void ShowLevel(const QString& groupId);
    // A double click on left entry index: opens a group, goes back, or chooses a colleague.
    void OpenLeftEntry(int index);
    // Moves a left entry to the chosen ones (once).
    void AddToChosen(const TDirectoryEntry& entry);
    void Button5Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Prepare();
    void FillLeftList();
    void FillChosenList();
    void RemoveSelected();
    void UpdateRemoveButton();
    TParticipantChooser m_lists;
    bool m_prepared = false;
};

// Opens the new meeting's window once the meeting directory lists it (up to 6 seconds),
// then closes the window the chat was started from (from; none when it is gone).
void OpenChatWhenListed(QWidget* from, const QString& meetingId);
