#pragma once
// 用户选择: the recipient picker of the sending windows. The user browses a directory one
// group level at a time on the left, moves members or whole groups to the right and
// confirms; the caller's recipient list is then replaced by the choice, groups expanded.
// Mode "0" picks address-book customers by mobile number, "1" customers with a fax number
// by fax number, "2" colleagues (key: the colleague id).
#include "conversations/ColleagueDirectoryService.h"
#include "services/sms/Recipients.h"

class TAddressBook;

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

    // The address book the customer modes browse (default: the signed-in account's).
    TAddressBook* Book = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool CustomerMode() const { return Mode == u"0" || Mode == u"1"; }
    void Refresh();
    TParticipantChooser m_lists;
};

// The picker as the single-SMS window uses it: true when the user confirmed.
bool ChooseRecipients(QWidget* owner, const QString& mode, TRecipientList& recipients);
