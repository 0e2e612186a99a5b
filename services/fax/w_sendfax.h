#pragma once
// 发送传真: fax numbers typed or picked, pages composed from a picture file, a converted
// document or typed text, previewed page by page, and sent as one TIFF file in a job of
// kind 72. Documents are offered only where a converter is installed; otherwise the window
// says so and its tip leads to the printer download.
#include "platform/ui/ToolWindow.h"
#include "services/fax/FaxDocuments.h"
#include "services/fax/FaxPages.h"
#include "services/sms/Recipients.h"

#include <functional>
#include <memory>
#include <thread>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class TForm_sendfax : public TToolWindow {
    Q_OBJECT
public:
    // `converter`: the programs that convert documents (its maker finds them on the search path).
    TForm_sendfax(QWidget* owner, fax::TConverter converter);
    ~TForm_sendfax() override;

    TRecipientList Recipients; // key = fax number

    QToolButton* SpeedButton1 = nullptr; // 传真号码
    QLineEdit* Edit1 = nullptr;
    QLabel* Label13 = nullptr; // the tip leading to the printer download
    QLabel* DocNote = nullptr; // what the window cannot load here
    QPlainTextEdit* TContent_Fax = nullptr;
    QPushButton* Bt_ToSendFax = nullptr;
    QPushButton* Button1 = nullptr; // 设定传真文件
    QPushButton* Button3 = nullptr; // 插入内容
    QPushButton* Button2 = nullptr; // 取消
    QGroupBox* PFaxPic = nullptr;
    QLabel* FaxPreview = nullptr;
    QLabel* label14 = nullptr;     // status line
    QToolButton* Image1 = nullptr; // previous page
    QLabel* LbFaxinfo = nullptr;
    QToolButton* Image2 = nullptr; // next page
    QLabel* Label10 = nullptr;     // 添加
    QLabel* Label11 = nullptr;     // 删除
    QLabel* Label9 = nullptr;      // ?
    QMenu* PM_Fax = nullptr;
    QAction *Fax_Add_New = nullptr, *Fax_Page_Next = nullptr, *Fax_Page_Prev = nullptr,
            *Fax_Del_All = nullptr, *Fax_Del_This = nullptr, *Fax_Add_Text = nullptr,
            *Fax_Add_TextEnd = nullptr, *Fax_Help = nullptr;

    const fax::TFaxPages& Pages() const { return m_pages; }
    int CurrentPage() const { return m_page; }
    bool Loading() const { return m_loading; }

    void FormShow();
    // Loads a picture or document file in place of the pages (what "设定传真文件" does after
    // its dialog).
    void LoadFile(const QString& path);
    void Fax_Add_NewExecute();
    void Fax_UpdateBts();
    void NextPage();
    void PrevPage();
    void AddText(bool atEnd);
    void DeleteThis();
    void DeleteAll();
    // The two labels' menu: "添加" (add) or "删除" (delete) entries.
    void PreparePopup(bool add);
    // The tip: the printer download wizard (modal, not waited for).
    QWidget* ShowPrinterDownload();
    void SpeedButton1Click();
    void Bt_ToSendFaxClick();

private:
    void ShowStatus(const QString& text);
    void FinishLoad(const QList<QImage>& pictures, const QString& error);
    fax::TFaxPages m_pages;
    fax::TConverter m_converter;
    int m_page = 0;
    bool m_loading = false;
    struct TAlive;
    std::shared_ptr<TAlive> m_alive;
    // The document conversion: asked to stop and waited for when the window goes (closed,
    // or with the main window at the program's end). Declared last so that it goes first.
    std::jthread m_converting;
};
