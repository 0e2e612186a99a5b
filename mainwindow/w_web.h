#pragma once
// TForm_web: one page or one text file shown modally, with progress texts in a status bar
// and a loading panel in front of the page while it loads. The caller creates it, calls
// ShowPage and frees it afterwards.
#include <QDialog>

class QLabel;
class QStatusBar;
class QTextEdit;
class QWebEngineView;

namespace webviewer {
// A path shown as text: ".txt" (any letter case) found after its first character.
bool IsTextFile(const QString& path);
// "正在加载数据(%s). 请稍候..."
QString LoadingText(const QString& status);
} // namespace webviewer

class TForm_web : public QDialog {
    Q_OBJECT
public:
    explicit TForm_web(QWidget* owner = nullptr);
    ~TForm_web() override;

    // Shows the page or text file and returns when the user closes the window. A page that
    // cannot be shown is not opened; a message says why.
    void ShowPage(const QString& path);
    // Loads without waiting (what ShowPage does before its modal loop); false, with the
    // reason in the status text, when the page cannot be shown.
    bool LoadPage(const QString& path);

    void SetStatus(const QString& text);
    QString StatusText() const;
    QString LoadingPanelText() const;
    QTextEdit* TextBox() const { return m_text; }
    QWebEngineView* Browser() const { return m_browser; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BrowserToFront();
    QWebEngineView* m_browser = nullptr;
    QTextEdit* m_text = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_loading = nullptr;
    QStatusBar* m_bar = nullptr;
};
