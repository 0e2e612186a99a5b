#include "mainwindow/w_AboutDlg.h"

#include "core/u_Resource.h"
#include "mainwindow/Launchers.h"

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

QString AboutVersionLine(const TQvVerRec& v)
{
    return QStringLiteral("版    本: %1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
}

TForm_AboutDlg::TForm_AboutDlg(QWidget* owner) : QWidget(owner, Qt::Dialog)
{
    // Closing, including through Button2Click, deletes the dialog, so no caller may use its
    // pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(285, 212);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    Logo = new QLabel(this);
    Logo->setFixedSize(285, 77);
    // A branded picture that Fill loads is stretched to the label's fixed 285x77 size.
    Logo->setScaledContents(true);
    Logo->setCursor(Qt::PointingHandCursor);
    // This text logo stays unless Fill loads the OEM about picture.
    Logo->setText(QStringLiteral("<span style='font-size:24px;color:#2B6CB0'>Tavimo</span>"));
    // The dialog watches the logo and the legal line, so eventFilter can treat a release on either
    // one as a click.
    Logo->installEventFilter(this);
    ProductLine = new QLabel(this);
    VersionLine = new QLabel(this);
    LegalLine = new QLabel(this);
    QFont underlined = LegalLine->font();
    underlined.setUnderline(true);
    LegalLine->setFont(underlined);
    LegalLine->setStyleSheet(QStringLiteral("color: rgb(63, 80, 155);"));
    LegalLine->setCursor(Qt::PointingHandCursor);
    LegalLine->installEventFilter(this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] { Button2Click(); });
    layout->addWidget(Logo, 0, Qt::AlignLeft);
    for (QLabel* line : {ProductLine, VersionLine, LegalLine}) {
        line->setContentsMargins(16, 0, 16, 0);
        layout->addWidget(line);
    }
    layout->addWidget(close, 0, Qt::AlignHCenter);
    // Fill runs only here, so the lines show the version and branding as they were when the dialog
    // was made.
    Fill(VersionInfo(), Branding());
}

void TForm_AboutDlg::Fill(const TQvVerRec& version, const TResource& branding)
{
    const bool oem = branding.OemMode;
    // In OEM mode an empty branded name falls back to the version record's product name.
    const QString product =
        oem && !branding.mText_AppName.isEmpty() ? branding.mText_AppName : version.ProductName;
    ProductLine->setText(QStringLiteral("产品名称: ") + product);
    VersionLine->setText(AboutVersionLine(version));
    LegalLine->setText(version.LegalCopyright);
    if (oem) {
        // The legal link is cleared as well as hidden, so LegalClick opens nothing in OEM mode.
        LegalLine->hide();
        LegalLink.clear();
        QImage logo;
        // If the picture does not load, the text logo stays, but LogoLink still becomes the
        // branded homepage.
        if (TResource::LoadPicture(logo, branding.mPic_AboutDlg))
            Logo->setPixmap(QPixmap::fromImage(logo));
        LogoLink = branding.mText_AppHomepage;
    } else {
        LegalLine->show();
        LegalLink = version.ProviderPage;
        LogoLink = version.Homepage;
    }
    Logo->setToolTip(LogoLink);
    LegalLine->setToolTip(LegalLink);
}

bool TForm_AboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only the release counts as a click. The event is still passed to the base filter, so the
    // labels handle it normally too.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == Logo)
            LogoClick();
        else if (watched == LegalLine)
            LegalClick();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm_AboutDlg::LogoClick()
{
    if (!LogoLink.isEmpty())
        OpenUrlChecked(QUrl(LogoLink), this);
}

void TForm_AboutDlg::LegalClick()
{
    if (!LegalLink.isEmpty())
        OpenUrlChecked(QUrl(LegalLink), this);
}

void TForm_AboutDlg::Button2Click()
{
    close();
}
