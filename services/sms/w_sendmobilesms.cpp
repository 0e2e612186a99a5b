/*
 * Tool window that sends one SMS text to the comma-separated numbers in Edit1. Those numbers are
 * typed, dropped from contacts, picked or, on the first show, taken from Recipients. The group box
 * title shows the count for text, signature and type, and is recomputed whenever any of them
 * changes. OkBtnClick gathers the fields into a sms::TSingleSmsForm and lets sms::CheckSingleSms
 * find the first problem and produce the text to send. It then sends through a configured outside
 * library or posts a job through sms::PostJob and closes. OpenSendSms creates and shows a window
 * with mode, recipients, type and signature set before its first show.
 */
#include "services/sms/w_sendmobilesms.h"

#include "conversations/ConversationServices.h"
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/U_Actions.h"
#include "core/U_BaseClass.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "services/sms/ContactDrops.h"
#include "services/sms/SendControls.h"
#include "services/sms/SingleSms.h"
#include "services/sms/SmsPlugin.h"
#include "services/sms/w_formselectcustomer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

TForm_sendmobilesms::TForm_sendmobilesms(QWidget* owner) : TToolWindow(QString(), owner)
{
    setObjectName(QStringLiteral("TForm_sendmobilesms"));
    setWindowTitle(QStringLiteral("发送短信"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);

    const TNumberEntry numbers = AddNumberEntry(this, layout);
    Edit1 = numbers.Edit;
    SpeedButton1 = numbers.Pick;
    // The drop handler gets the addresses of Mode and Recipients, not copies, so it works with the
    // values OpenSendSms sets after construction.
    sms::AcceptContactDrops(Edit1, sms::TNumberField::Mobile, &Mode, &Recipients);

    groupbox1 = new QGroupBox(QStringLiteral("发送内容"), this);
    groupbox1->setObjectName(QStringLiteral("groupbox1"));
    auto* box = new QVBoxLayout(groupbox1);
    memo1 = new QPlainTextEdit(groupbox1);
    memo1->setObjectName(QStringLiteral("memo1"));
    box->addWidget(memo1);
    layout->addWidget(groupbox1, 1);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("短信类型"), this), 0, 0);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Item order matters: CountText treats index 2 as the long SMS and OkBtnClick passes the index
    // on as KindIndex.
    ComboBox1->addItems({QStringLiteral("普通短信"), QStringLiteral("语音短信"), QStringLiteral("超长短信")});
    grid->addWidget(ComboBox1, 0, 1);
    const TSendTimeControls sendTime = MakeSendTimeControls(this);
    AtTimeEnable = sendTime.Enable;
    AtDate = sendTime.Date;
    AtTime = sendTime.Time;
    grid->addWidget(AtTimeEnable, 1, 0);
    grid->addWidget(AtDate, 1, 1);
    grid->addWidget(AtTime, 1, 2);
    spSkinCheckRadioBox2 = new QCheckBox(QStringLiteral("个性签名"), this);
    spSkinCheckRadioBox2->setObjectName(QStringLiteral("spSkinCheckRadioBox2"));
    spSkinEdit1 = new QLineEdit(this);
    spSkinEdit1->setObjectName(QStringLiteral("spSkinEdit1"));
    // The signature is limited to 10 characters.
    spSkinEdit1->setMaxLength(10);
    spSkinCheckRadioBox3 = new QRadioButton(QStringLiteral("签名前置"), this);
    spSkinCheckRadioBox3->setObjectName(QStringLiteral("spSkinCheckRadioBox3"));
    spSkinCheckRadioBox4 = new QRadioButton(QStringLiteral("签名后置"), this);
    spSkinCheckRadioBox4->setObjectName(QStringLiteral("spSkinCheckRadioBox4"));
    spSkinCheckRadioBox4->setChecked(true);
    grid->addWidget(spSkinCheckRadioBox2, 2, 0);
    grid->addWidget(spSkinEdit1, 2, 1);
    grid->addWidget(spSkinCheckRadioBox3, 3, 1);
    grid->addWidget(spSkinCheckRadioBox4, 3, 2);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("内容检查(&L)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    OkBtn = new QPushButton(QStringLiteral("发送(&S)"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = new QPushButton(QStringLiteral("取消(&C)"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    resize(460, 420);

    connect(memo1, &QPlainTextEdit::textChanged, this, &TForm_sendmobilesms::CountText);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TForm_sendmobilesms::CountText);
    // Signature text counts only while the signature box is checked.
    connect(spSkinEdit1, &QLineEdit::textChanged, this, [this] {
        if (spSkinCheckRadioBox2->isChecked())
            CountText();
    });
    // Any of the three signature buttons runs SignatureClick, which rebuilds the signature for the
    // chosen position.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(spSkinCheckRadioBox2),
                               static_cast<QAbstractButton*>(spSkinCheckRadioBox3),
                               static_cast<QAbstractButton*>(spSkinCheckRadioBox4)})
        connect(b, &QAbstractButton::clicked, this, &TForm_sendmobilesms::SignatureClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm_sendmobilesms::SpeedButton1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm_sendmobilesms::Button1Click);
    connect(OkBtn, &QPushButton::clicked, this, &TForm_sendmobilesms::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QWidget::close);
}

void TForm_sendmobilesms::showEvent(QShowEvent* event)
{
    TToolWindow::showEvent(event);
    // FormShow runs on the first show only, so showing the window again does not append the
    // recipients a second time.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TForm_sendmobilesms::FormShow()
{
    QString text = Edit1->text();
    // Each recipient key longer than 6 characters is appended with a comma, and chop(1) removes
    // the final character. Empty Edit1 with keys "12345678901" and "123" gives "12345678901".
    for (const TRecipient& r : std::as_const(Recipients))
        if (r.Key.size() > 6)
            text += r.Key + u',';
    text.chop(1);
    Edit1->setText(text);
    CountText();
}

void TForm_sendmobilesms::CountText()
{
    // Without a client the title keeps its last count.
    if (!CurrentAccount().Client)
        return;
    const QString counted =
        sms::CountedText(memo1->toPlainText(), spSkinCheckRadioBox2->isChecked(), spSkinEdit1->text());
    // Only index 2 is counted as long; voice SMS is counted as normal.
    const int kind = ComboBox1->currentIndex() == 2 ? sms::KindLong : sms::KindNormal;
    groupbox1->setTitle(CurrentAccount().Client->SmsCountText(counted, kind).DisplayText);
}

void TForm_sendmobilesms::SignatureClick()
{
    if (spSkinCheckRadioBox2->isChecked()) {
        // Without a client the signature is built from an empty name.
        const QString name = CurrentAccount().Client ? CurrentAccount().Client->DisplayName : QString();
        spSkinEdit1->setText(sms::SignatureFor(name, spSkinCheckRadioBox4->isChecked()));
    } else {
        spSkinEdit1->clear();
    }
    CountText();
}

void TForm_sendmobilesms::SpeedButton1Click()
{
    // A cancelled picker leaves Edit1 alone; otherwise Edit1 is replaced by the recipients' mobile
    // numbers joined with commas.
    if (!ChooseRecipients(this, Mode, Recipients))
        return;
    Edit1->setText(MobileNumbersOf(Recipients).join(u','));
}

void TForm_sendmobilesms::Button1Click()
{
    // Checking needs text, a client and a way to post; the signature, when on, is appended after
    // the text whatever position is chosen.
    if (memo1->toPlainText().isEmpty() || !CurrentAccount().Client || !sms::CanPostJob())
        return;
    auto check = std::make_unique<TQvCheckContentAction>(CurrentAccount().Client);
    check->Content = memo1->toPlainText();
    if (spSkinCheckRadioBox2->isChecked())
        check->Content += spSkinEdit1->text();
    sms::PostJob(std::move(check));
}

QDateTime TForm_sendmobilesms::ScheduledMoment() const
{
    // Combined from the two editors whether or not scheduling is on; OkBtnClick passes it both to
    // the check and to the plugin.
    return QDateTime(AtDate->date(), AtTime->time());
}

void TForm_sendmobilesms::OkBtnClick()
{
    sms::TSingleSmsForm form;
    // Without a session to post through the window is as good as offline.
    form.Offline = !CurrentAccount().Client || CurrentAccount().Client->Status == 1 || !sms::CanPostJob();
    form.Numbers = Edit1->text();
    form.Text = memo1->toPlainText();
    form.KindIndex = ComboBox1->currentIndex();
    form.VoiceEnabled = CurrentAccount().Client && CurrentAccount().Client->VoiceSmsEnabled;
    form.LongEnabled = CurrentAccount().Client && CurrentAccount().Client->LongSmsEnabled;
    form.Scheduled = AtTimeEnable->isChecked();
    form.At = ScheduledMoment();
    // The check compares the scheduled moment with this application clock reading.
    form.Now = AppClock().now();
    form.Signed = spSkinCheckRadioBox2->isChecked();
    form.Signature = spSkinEdit1->text();
    form.SignatureAfter = spSkinCheckRadioBox4->isChecked();
    const sms::TSingleSmsCheck check = sms::CheckSingleSms(form);
    // A non-empty message is a refusal: it is shown, the named field gets the focus and nothing is
    // sent.
    if (!check.Message.isEmpty()) {
        TSkinMessage::Show(this, check.Message);
        if (check.Focus == sms::TFocus::Numbers)
            Edit1->setFocus();
        else if (check.Focus == sms::TFocus::Text)
            memo1->setFocus();
        else if (check.Focus == sms::TFocus::Signature)
            spSkinEdit1->setFocus();
        return;
    }
    // The outside library is used only when the client has plugin parameters and a library is
    // configured; its result is shown and the window stays open.
    if (!CurrentAccount().Client->SmsPluginParam.isEmpty()) {
        const QString library =
            sms::ConfiguredPluginLibrary(AppPaths().GlobalConfigPath, AppPaths().AddinsDir);
        if (!library.isEmpty()) {
            // The plugin gets check.SendText, the text as the check prepared it, not the raw memo
            // text.
            const sms::TPluginResult result =
                sms::SendThroughPlugin(library, Edit1->text(), check.SendText, ScheduledMoment(),
                                       CurrentAccount().Client->SmsPluginParam);
            TSkinMessage::Show(this, sms::PluginResultText(result));
            return;
        }
    }
    // Otherwise the job is built from the check and posted, and the window closes right after
    // posting.
    sms::PostJob(sms::BuildSingleSmsJob(CurrentAccount().Client, check,
                                        sms::PartLengthsOf(CurrentAccount().Client), form.Scheduled,
                                        form.At));
    close();
}

TForm_sendmobilesms* OpenSendSms(QWidget* owner, const QString& mode, const TRecipientList& recipients,
                                 bool sign, int kindIndex)
{
    auto* window = new TForm_sendmobilesms(owner);
    window->Mode = mode;
    window->Recipients = recipients;
    window->ComboBox1->setCurrentIndex(kindIndex);
    // setChecked does not emit clicked, so SignatureClick is called directly to fill in the
    // signature and recount.
    if (sign) {
        window->spSkinCheckRadioBox2->setChecked(true);
        window->SignatureClick();
    }
    // Fields are set before show, so the first showEvent's FormShow sees these recipients.
    window->show();
    return window;
}
