#pragma once
// 更新向导: the document printer's download. Page 1 asks for consent; page 2 downloads and
// unpacks the package (TPrinterDownload) and shows the progress. The package's installer is
// a Windows program and is not run: the wizard says so and opens the unpacked folder.
#include <QDialog>
#include <QUrl>
#include <functional>

class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace fax {
class TPrinterDownload;
}

class TFUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TFUpdate(QWidget* owner);

    // The text told when the package is unpacked.
    static QString UnpackedText(const QString& folder);

    QWidget* st1 = nullptr;
    QWidget* st2 = nullptr;
    QLabel* label2 = nullptr; // the notice
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* spSkinButton1 = nullptr;
    fax::TPrinterDownload* Download() const { return m_download; }

    void ToDo();

private:
    void Finished(bool ok, const QString& error);
    fax::TPrinterDownload* m_download = nullptr;
};
