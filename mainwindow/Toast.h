#pragma once
// TForm_Tip: the small notice window shown above all others near the bottom-right corner
// of the screen (or in its centre): a bold title, the text, an optional date and "关闭".
// Every notice is a new window; it frees itself when closed.
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;

class TForm_Tip : public QWidget {
    Q_OBJECT
public:
    static constexpr int CentrePlacement = 5;

    explicit TForm_Tip(QWidget* owner = nullptr);

    // 5 = centre of the screen; anything else = bottom-right corner.
    int Placement = 0;
    // What a click opens: a key of OpenWindows, a colleague id or a page; empty = nothing.
    QString Target;
    // Opens a target that is not an open window (a colleague's conversation or a page);
    // installed by the main window. Returns whether something was opened.
    static std::function<bool(const QString& target)> OpenTarget;

    QLabel* s_Title = nullptr;
    QTextEdit* s_Content = nullptr;
    QLabel* s_Date = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button1 = nullptr;

    // Places the window, sets the trimmed texts and shows it (non-modal).
    void ShowTip(const QString& title, const QString& content, const QString& date);
    void s_ContentClick();
    void Button1Click();

    // Where the window goes for a placement on a screen area.
    static QPoint PositionFor(int placement, const QRect& screen, const QSize& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// Shows a new toast with no owner at the default place (due reminders, server notices).
TForm_Tip* ShowToast(const QString& title, const QString& content);
