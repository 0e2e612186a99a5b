/*
 * A modeless dialog that adds or edits one customer of an address-book group. OpenMobileEditor
 * builds it, and the constructor fills the widgets with defaults for a new customer. The caller
 * then either loads an existing record through LoadCustomer, which overrides those defaults, or
 * only sets the group. Save reads the widgets into a record with Entry, checks it, refuses a
 * mobile already in the book, and adds or updates through the shared TAddressBook. RecordNumber
 * and PreviousMobile carry which row is being edited from one save to the next, and the book is
 * held through a QPointer that SetGroup and Save test before use.
 */
#include "services/addressbook/w_MobileEditor.h"

#include "platform/MessageBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The expiry shown when none is set: it is the default of a new customer and the value
// ExpiryToggled restores when the limit is switched off.
const QDateTime kNoExpiry(QDate(2049, 12, 31), QTime(0, 0));

// Builds a named line edit capped at maxLength characters. With digits set, a validator admits
// only 0-9; the pattern is [0-9]*, so an empty field still passes. The validator is a child of the
// edit and is freed with it.
QLineEdit* field(QWidget* parent, const char* name, int maxLength, bool digits)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(maxLength);
    if (digits)
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}

} // namespace

TForm_MobileEditor::TForm_MobileEditor(QWidget* owner, TAddressBook& book, TMobileEditorHooks hooks)
    : QDialog(owner), m_book(&book), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("Form_MobileEditor"));
    setWindowTitle(QStringLiteral("编辑号码"));
    // With WA_DeleteOnClose set, every close frees the dialog, whether it comes from Cancel, from
    // the window or from a successful Save.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    auto* tabs = new QTabWidget(this);
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QStringLiteral("基本信息"));
    auto* form = new QFormLayout(page);

    Mobile = field(page, "Mobile", 13, true);
    ClientName = field(page, "ClientName", 20, false);
    ClientNick = field(page, "ClientNick", 20, false);
    TFax = field(page, "TFax", 15, true);
    TTel = field(page, "TTel", 15, true);
    Email = field(page, "Email", 50, false);
    TQQ = field(page, "TQQ", 15, true);
    TComp = field(page, "TComp", 50, false);
    TPcode = field(page, "TPcode", 7, true);
    Taddr = field(page, "Taddr", 50, false);
    GroupName = field(page, "GroupName", 20, false);
    // The group is shown but cannot be typed; its text comes from SetGroup.
    GroupName->setEnabled(false);
    ctRtSex2 = new QRadioButton(QStringLiteral("男"), page);
    ctRtSex2->setObjectName(QStringLiteral("ctRtSex2"));
    // 男 is checked by default. Entry stores 0 for it and 1 for 女, which matches LoadCustomer,
    // where any nonzero Sex checks 女.
    ctRtSex2->setChecked(true);
    ctRtSex1 = new QRadioButton(QStringLiteral("女"), page);
    ctRtSex1->setObjectName(QStringLiteral("ctRtSex1"));
    auto* sex = new QHBoxLayout;
    sex->addWidget(ctRtSex2);
    sex->addWidget(ctRtSex1);
    sex->addStretch();
    Birthday = new QDateEdit(page);
    Birthday->setObjectName(QStringLiteral("Birthday"));
    Birthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Birthday->setDateRange(QDate(1901, 1, 1), QDate(2050, 12, 31));
    Edit1 = field(page, "Edit1", 8, false);
    auto* lunarButton = new QToolButton(page);
    lunarButton->setObjectName(QStringLiteral("SpeedButton1"));
    lunarButton->setText(QStringLiteral("农历生日"));
    auto* birthday = new QHBoxLayout;
    birthday->addWidget(Birthday);
    birthday->addWidget(lunarButton);
    birthday->addWidget(Edit1);
    CreateDate = new QDateEdit(page);
    CreateDate->setObjectName(QStringLiteral("CreateDate"));
    CreateDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    LimitTime1 = new QDateTimeEdit(page);
    LimitTime1->setObjectName(QStringLiteral("LimitTime1"));
    LimitTime1->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm"));
    Memos = new QPlainTextEdit(page);
    Memos->setObjectName(QStringLiteral("Memos"));
    spSkinCheckRadioBox1 = new QCheckBox(QStringLiteral("启用会员到期限制"), page);
    spSkinCheckRadioBox1->setObjectName(QStringLiteral("spSkinCheckRadioBox1"));
    spSkinCheckRadioBox2 = new QCheckBox(QStringLiteral("连续添加"), page);
    spSkinCheckRadioBox2->setObjectName(QStringLiteral("spSkinCheckRadioBox2"));

    form->addRow(QStringLiteral("手 机(*)"), Mobile);
    form->addRow(QStringLiteral("姓 名(*)"), ClientName);
    form->addRow(QStringLiteral("称    呼"), ClientNick);
    form->addRow(QStringLiteral("性    别"), sex);
    form->addRow(QStringLiteral("生    日"), birthday);
    form->addRow(QStringLiteral("传    真"), TFax);
    form->addRow(QStringLiteral("电    话"), TTel);
    form->addRow(QStringLiteral("  EMail"), Email);
    form->addRow(QStringLiteral("QQ "), TQQ);
    form->addRow(QStringLiteral("单    位"), TComp);
    form->addRow(QStringLiteral("邮    编"), TPcode);
    form->addRow(QStringLiteral("地    址"), Taddr);
    form->addRow(QStringLiteral("组    别"), GroupName);
    form->addRow(QStringLiteral("加入时间"), CreateDate);
    form->addRow(QStringLiteral("到期时间"), LimitTime1);
    form->addRow(spSkinCheckRadioBox1);
    form->addRow(QStringLiteral("备    注"), Memos);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("保存(&S)"), this);
    ok->setObjectName(QStringLiteral("OkBtn"));
    auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(spSkinCheckRadioBox2);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tabs);
    outer->addLayout(buttons);

    // A new customer's defaults.
    Birthday->setDate(QDate(1920, 12, 31));
    CreateDate->setDate(QDate::currentDate());
    LimitTime1->setDateTime(kNoExpiry);

    // These signals are connected only after the defaults are set, so the default birthday does
    // not fill Edit1 through LunarText. From here on, each birthday change rewrites Edit1 when the
    // hook is set, including the change made in LoadCustomer.
    connect(Birthday, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_hooks.LunarText)
            Edit1->setText(m_hooks.LunarText(d));
    });
    connect(lunarButton, &QToolButton::clicked, this, [this] { PickLunarBirthday(); });
    connect(spSkinCheckRadioBox1, &QCheckBox::toggled, this, [this] { ExpiryToggled(); });
    connect(spSkinCheckRadioBox2, &QCheckBox::toggled, this, [this] { ExpiryToggled(); });
    connect(ok, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    Mobile->setFocus();
}

// Stores the group number even when the book is gone or has no such group; in that case the shown
// name is empty.
void TForm_MobileEditor::SetGroup(int group)
{
    GroupNumber = group;
    const TAddressGroup* g = m_book ? m_book->Group(group) : nullptr;
    GroupName->setText(g ? TAddressBook::CaptionOf(g->Name) : QString());
}

// Fills the form from a stored record and remembers its row and its mobile. Save then updates that
// row and repeats the duplicate check only when the mobile has changed. Stored dates that are
// invalid leave the constructor's defaults in place. Continued adding is hidden because Save
// clears the form only after an add.
void TForm_MobileEditor::LoadCustomer(const TCustomerUser& c)
{
    SetGroup(c.GroupNo);
    RecordNumber = c.RecordNo;
    PreviousMobile = c.Mobile;
    // The book's placeholder caption for an unnamed customer is shown as an empty field rather
    // than as text.
    ClientName->setText(c.Name == TAddressBook::EmptyCaption ? QString() : c.Name);
    ClientNick->setText(c.Title);
    Mobile->setText(c.Mobile);
    TFax->setText(c.Fax);
    TTel->setText(c.Phone);
    Email->setText(c.Email);
    TQQ->setText(c.QQ);
    TComp->setText(c.Company);
    Taddr->setText(c.Address);
    TPcode->setText(c.PostCode);
    if (c.Birthday.isValid())
        Birthday->setDate(c.Birthday.date());
    if (c.JoinTime.isValid())
        CreateDate->setDate(c.JoinTime.date());
    if (c.ExpireTime.isValid())
        LimitTime1->setDateTime(c.ExpireTime);
    Memos->setPlainText(c.Remark);
    (c.Sex != 0 ? ctRtSex1 : ctRtSex2)->setChecked(true);
    Edit1->setText(c.LunarBirthday); // after the birthday, which sets its own text
    spSkinCheckRadioBox2->hide();
}

// Reads the widgets as they stand and checks nothing. Both dates become midnight of the chosen
// day, while the expiry keeps its time of day.
TCustomerUser TForm_MobileEditor::Entry() const
{
    TCustomerUser u;
    u.RecordNo = RecordNumber;
    u.GroupNo = GroupNumber;
    u.Mobile = Mobile->text();
    u.Name = ClientName->text();
    u.Title = ClientNick->text();
    u.Sex = ctRtSex2->isChecked() ? 0 : 1;
    u.Birthday = QDateTime(Birthday->date(), QTime(0, 0));
    u.LunarBirthday = Edit1->text();
    u.Fax = TFax->text();
    u.Phone = TTel->text();
    u.Email = Email->text();
    u.QQ = TQQ->text();
    u.JoinTime = QDateTime(CreateDate->date(), QTime(0, 0));
    u.ExpireTime = LimitTime1->dateTime();
    u.Company = TComp->text();
    u.PostCode = TPcode->text();
    u.Address = Taddr->text();
    // A memo that is empty or only blanks is stored as a single space. Any other memo is kept
    // untrimmed, so "  note " stays exactly as typed.
    u.Remark = Memos->toPlainText().trimmed().isEmpty() ? QStringLiteral(" ") : Memos->toPlainText();
    return u;
}

// Works in this order: read the form, run CheckCustomerEntry, test the mobile for duplicates, then
// add or update.
bool TForm_MobileEditor::Save()
{
    if (!m_book)
        return false;
    const TCustomerUser u = Entry();
    const TCustomerEntryCheck check = CheckCustomerEntry(u);
    if (!check.message.isEmpty()) {
        TSkinMessage::Show(this, check.message);
        // check.field is matched against the object names set in the constructor. If no widget has
        // that name, focus stays where it is.
        if (auto* w = findChild<QWidget*>(check.field))
            w->setFocus();
        return false;
    }
    // The duplicate lookup runs for a new customer and for an edit that changed the mobile. An
    // edit that kept its number skips the lookup, so a customer is not refused for its own number.
    // Any nonzero result from FindMobile refuses the save.
    if ((RecordNumber == 0 || u.Mobile != PreviousMobile) &&
        m_book->FindMobile(u.Mobile, RecordNumber) != 0) {
        TSkinMessage::Show(this, QStringLiteral("失败: 已经存在号码[") + u.Mobile + QStringLiteral("]"));
        Mobile->setFocus();
        return false;
    }
    // The memo is rewritten with the stored remark, so a blank memo now shows the single space
    // that was saved.
    Memos->setPlainText(u.Remark);
    // RecordNumber 0 means a new customer is added; any other value updates the loaded row.
    const TAddressResult r = RecordNumber == 0 ? m_book->AddCustomer(u) : m_book->UpdateCustomer(u);
    if (!r.ok) {
        TSkinMessage::Show(this, r.message);
        return false;
    }
    // Captured before RecordNumber takes the saved row's id, since that id turns any later save
    // from this dialog into an update.
    const bool adding = RecordNumber == 0;
    RecordNumber = r.id;
    PreviousMobile = u.Mobile;
    // When 连续添加 is checked after an add, the form is cleared and stays open for the next customer.
    // Every other success closes the dialog, which also frees it.
    if (adding && spSkinCheckRadioBox2->isChecked()) {
        ClearForNext();
        return true;
    }
    close();
    return true;
}

// Empties the typed fields and returns the dialog to adding. The group, sex, birthday, lunar text
// and expiry keep their values, so the next customer starts from them.
void TForm_MobileEditor::ClearForNext()
{
    for (QLineEdit* e : {Mobile, TFax, ClientName, TTel, Email, ClientNick, TPcode, Taddr, TComp, TQQ})
        e->clear();
    Memos->clear();
    CreateDate->setDate(QDate::currentDate());
    RecordNumber = 0;
    PreviousMobile.clear();
    Mobile->setFocus();
}

// Checked gives now plus 365 days; unchecked restores the no-expiry value. Either way it
// overwrites any expiry typed before the toggle.
void TForm_MobileEditor::ExpiryToggled()
{
    LimitTime1->setDateTime(spSkinCheckRadioBox1->isChecked() ? QDateTime::currentDateTime().addDays(365)
                                                              : kNoExpiry);
}

// Without the hook the button does nothing. The hook receives the current birthday and returns the
// solar date and the lunar text; a false return leaves the form unchanged. Setting the birthday
// fires dateChanged, which may rewrite Edit1 through LunarText. The picked lunar text is set
// afterwards, so it wins.
void TForm_MobileEditor::PickLunarBirthday()
{
    if (!m_hooks.PickLunarDate)
        return;
    QDate picked;
    QString lunar;
    if (!m_hooks.PickLunarDate(Birthday->date(), &picked, &lunar))
        return;
    Birthday->setDate(picked);
    Edit1->setText(lunar);
}

// Opens the editor as a window of its own. recordNo 0 adds to the group; any other value loads
// that record. If the record is not in the book, the dialog is deleted without being shown and
// nullptr is returned. Otherwise the shown dialog is returned, and it frees itself on close.
QWidget* OpenMobileEditor(QWidget* owner, TAddressBook& book, int group, int recordNo,
                          const TMobileEditorHooks& hooks)
{
    auto* editor = new TForm_MobileEditor(owner, book, hooks);
    editor->setWindowFlag(Qt::Window);
    if (recordNo) {
        auto customer = book.Customer(recordNo);
        if (!customer) {
            delete editor;
            return nullptr;
        }
        editor->LoadCustomer(*customer);
    } else {
        editor->SetGroup(group);
    }
    editor->show();
    return editor;
}
