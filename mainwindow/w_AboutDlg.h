#pragma once
// TForm_AboutDlg, "关于": the product line, the version line and the legal-notice line,
// with links to the home and provider pages; follows the OEM branding.
#include <QWidget>

class QLabel;
struct TQvVerRec;
class TResource;

class TForm_AboutDlg : public QWidget {
    Q_OBJECT
public:
    explicit TForm_AboutDlg(QWidget* owner = nullptr);

    // Fills the lines and links from the version record and the branding (FormShow).
    void Fill(const TQvVerRec& version, const TResource& branding);
    void LogoClick();
    void LegalClick();
    void Button2Click();

    QLabel* Logo = nullptr;
    QLabel* ProductLine = nullptr;
    QLabel* VersionLine = nullptr;
    QLabel* LegalLine = nullptr;
    QString LogoLink;
    QString LegalLink;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// "版    本: 1.2.3.4"
QString AboutVersionLine(const TQvVerRec& version);
