#pragma once
// TForm_MobileEditor "编辑号码": adds one customer to a group of the address book or edits
// one. It checks the entries, refuses a mobile number another customer has, and saves
// through the address-book model (which updates every view of it). Modeless; freed when
// closed; several may be open at once.
#include "services/addressbook/AddressBookService.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class TForm_MobileEditor : public QDialog {
    Q_OBJECT
public:
    TForm_MobileEditor(QWidget* owner, TAddressBook& book, TMobileEditorHooks hooks);

    int GroupNumber = 0;
    int RecordNumber = 0;   // 0 while adding; the saved row's number after a save
    QString PreviousMobile; // empty while adding

    // Shows the group and, when editing, the customer's entries (hides "连续添加").
    void SetGroup(int group);
    void LoadCustomer(const TCustomerUser& customer);
    // The entries as a record (group and record number included).
    TCustomerUser Entry() const;
    // 保存: checks, then saves; false when a check or the save refused.
    bool Save();

    QLineEdit *Mobile, *ClientName, *ClientNick, *TFax, *TTel, *Email, *TQQ, *TComp, *TPcode, *Taddr,
        *GroupName;
    QLineEdit* Edit1; // the lunar birthday
    QRadioButton *ctRtSex2, *ctRtSex1;
    QDateEdit *Birthday, *CreateDate;
    QDateTimeEdit* LimitTime1;
    QPlainTextEdit* Memos;
    QCheckBox *spSkinCheckRadioBox1, *spSkinCheckRadioBox2;

private:
    void ExpiryToggled();
    void PickLunarBirthday();
    void ClearForNext();

    QPointer<TAddressBook> m_book;
    TMobileEditorHooks m_hooks;
};
