#pragma once
// 用户选择: the recipient picker of the sending windows. The user browses a directory one
// group level at a time on the left, moves members or whole groups to the right and
// confirms; the caller's recipient list is then replaced by the choice, groups expanded.
// Mode "2" picks colleagues (key: the colleague id); the address-book modes "0" (customers
// by mobile) and "1" (by fax) say that they are not available until the address book is.
#include "conversations/ColleagueDirectoryService.h"
#include "services/sms/Recipients.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

class TForm_selectcustomer : public QDialog {
    Q_OBJECT
public:
    explicit TForm_selectcustomer(QWidget* owner);

    QString Mode = QStringLiteral("2");
    TRecipientList* Recipients = nullptr; // the caller's list, replaced on confirmation
    bool Confirmed = false;

    QTreeWidget* ListView1 = nullptr;     // 从列表中选择
    QTreeWidget* ListView2 = nullptr;     // 选中用户
    QPushButton* Button3 = nullptr;       // 添加  >>
    QPushButton* Button5 = nullptr;       // 全部添加  >>
    QPushButton* Button4 = nullptr;       // <<  删除
    QPushButton* Button6 = nullptr;       // <<  全部删除
    QPushButton* Button1 = nullptr;       // 确定
    QPushButton* spSkinButton1 = nullptr; // 取消

    TParticipantChooser& Lists() { return m_lists; }
    void FormShow();
    void Button1Click();

    // Whether a mode can be picked in this build (the address-book modes wait for it).
    static bool ModeAvailable(const QString& mode);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Refresh();
    TParticipantChooser m_lists;
};

// The picker as the single-SMS window uses it: true when the user confirmed.
bool ChooseRecipients(QWidget* owner, const QString& mode, TRecipientList& recipients);
