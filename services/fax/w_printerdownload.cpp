#include "services/fax/w_printerdownload.h"

#include "core/GlobalParameter.h"
#include "platform/Clock.h"
#include "platform/DesktopOpen.h"
#include "platform/MessageBox.h"
#include "services/fax/PrinterDownload.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Word-wrapped so long Chinese sentences break within the dialog's width.
QLabel* Text(QWidget* parent, const QString& text, QLayout* layout)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

} // namespace

TFUpdate::TFUpdate(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("TFUpdate"));
    setWindowTitle(QStringLiteral("更新向导"));
    // Closing deletes the dialog, and with it m_download, its child, so reports from an unfinished
    // download stop arriving.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);

    st1 = new QWidget(this);
    st1->setObjectName(QStringLiteral("st1"));
    auto* page1 = new QVBoxLayout(st1);
    Text(st1, QStringLiteral("欢迎使用更新向导"), page1);
    Text(st1, QStringLiteral("您的软件需要安装虚拟打印机程序才能发送word文档。"), page1);
    // Left empty here; the opener fills label2 with its own notice, as ShowPrinterDownload does
    // with kPrinterNotice.
    label2 = Text(st1, QString(), page1);
    label2->setObjectName(QStringLiteral("label2"));
    Text(st1, QStringLiteral("是否安装?"), page1);
    RadioButton1 = new QRadioButton(QStringLiteral("否,我不需要word发送功能"), st1);
    RadioButton2 = new QRadioButton(QStringLiteral("是,立即从互联网上搜索虚拟打印机程序进行安装"), st1);
    // The download choice is checked by default, so Next starts the download unless the user picks
    // the other option.
    RadioButton2->setChecked(true);
    page1->addWidget(RadioButton1);
    page1->addWidget(RadioButton2);
    Text(st1, QStringLiteral("注意：安装完驱动程序要重新进入软件才能发送传真"), page1);
    Button1 = new QPushButton(QStringLiteral("下一步(&N)"), st1);
    Button2 = new QPushButton(QStringLiteral("关闭"), st1);
    auto* buttons1 = new QHBoxLayout;
    buttons1->addStretch(1);
    buttons1->addWidget(Button1);
    buttons1->addWidget(Button2);
    page1->addLayout(buttons1);
    layout->addWidget(st1);

    st2 = new QWidget(this);
    st2->setObjectName(QStringLiteral("st2"));
    auto* page2 = new QVBoxLayout(st2);
    Text(st2, QStringLiteral("正在更新"), page2);
    Text(st2, QStringLiteral("状态信息"), page2);
    Label8 = Text(st2, QString(), page2);
    Label8->setObjectName(QStringLiteral("Label8"));
    // Selectable so an error text or the unpacked folder's path can be copied.
    Label8->setTextInteractionFlags(Qt::TextSelectableByMouse);
    spSkinButton1 = new QPushButton(QStringLiteral("关闭"), st2);
    auto* buttons2 = new QHBoxLayout;
    buttons2->addStretch(1);
    buttons2->addWidget(spSkinButton1);
    page2->addLayout(buttons2);
    layout->addWidget(st2);
    st2->hide();

    connect(Button1, &QPushButton::clicked, this, &TFUpdate::ToDo);
    connect(Button2, &QPushButton::clicked, this, &QWidget::close);
    connect(spSkinButton1, &QPushButton::clicked, this, &QWidget::close);
}

// Separators are made native for display, so on Windows a path shows with backslashes.
QString TFUpdate::UnpackedText(const QString& folder)
{
    return QStringLiteral("虚拟打印机安装程序是Windows程序，无法在本系统上运行。安装包已解压到：") +
           QDir::toNativeSeparators(folder);
}

void TFUpdate::ToDo()
{
    // The "no" choice just closes the dialog, which WA_DeleteOnClose then deletes.
    if (!RadioButton2->isChecked()) {
        close();
        return;
    }
    st1->hide();
    st2->show();
    // The program's temp/ folder; before the folders are set up (never in the program itself)
    // the system's.
    const QString temp = TempDir.isEmpty() ? QDir::tempPath() + u'/' : TempDir;
    // The download is a child of the dialog; it saves under temp and unpacks into temp +
    // "printer/".
    m_download = new fax::TPrinterDownload(fax::PrinterPackageAddress(), temp, this);
    connect(m_download, &fax::TPrinterDownload::received, this, [this](qint64 bytes, qint64 total) {
        // The total is 0 when the server announced no length, so the label then reads "共:0".
        Label8->setText(QStringLiteral("(完成:%1/共:%2)").arg(bytes).arg(total));
    });
    connect(m_download, &fax::TPrinterDownload::unpacking, this,
            [this](int percent) { Label8->setText(QStringLiteral("正在处理:进度[%1]").arg(percent)); });
    connect(m_download, &fax::TPrinterDownload::finished, this, &TFUpdate::Finished);
    m_download->Start(AppClock().now());
}

// On failure the message is shown both in Label8 and as a notification, and the dialog stays open
// on the second page.
void TFUpdate::Finished(bool ok, const QString& error)
{
    if (!ok) {
        Label8->setText(error);
        TSkinMessage::Notify(this, error);
        return;
    }
    Label8->setText(UnpackedText(m_download->Folder()));
    // Opens the unpacked folder in the desktop's file browser, since the installer inside is not
    // run here.
    desktop::Open(QUrl::fromLocalFile(m_download->Folder()));
}
