#pragma once
// TForm_Tip, "提醒": the small notice window near the bottom-right corner of the screen (or
// in its centre) with a title, a text and a date. A notice may carry a target: clicking it
// brings up the window registered under the target, the conversation with the colleague of
// that id, or the office-assistant page it names. Each notice is a window of its own that
// stays until closed or clicked.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// How a click on a notice reaches the rest of the program; the main window fills it.
struct TTipRouting {
    // True when the colleague directory has a member with this id (case-insensitive).
    std::function<bool(const QString& id)> HasColleague;
    // Opens the conversation with the colleague.
    std::function<void(const QString& id)> OpenFriendTalk;
};
void SetTipRouting(TTipRouting routing);
const TTipRouting& TipRouting();

// Where a notice of the frame size goes on the screen: centred for placement 5, else its
// bottom-right corner 12 pixels from the right edge and 42 above the bottom edge.
QPoint TipPosition(const QRect& screen, const QSize& frame, int placement);

class TForm_Tip : public QWidget {
    Q_OBJECT
public:
    explicit TForm_Tip(QWidget* owner = nullptr);

    static constexpr int PlacementCentre = 5;
    int Placement = 0;
    // A key of OpenWindows, a colleague id or an office page; empty: clicks do nothing.
    QString Target;

    // Places the window, shows the trimmed texts and the window (not modal).
    void ShowTip(const QString& title, const QString& content, const QString& date);
    // A click on the window, the title, the text or the date.
    void s_ContentClick();
    void Button1Click();

    QLabel* TitleLabel = nullptr;
    QPlainTextEdit* ContentText = nullptr;
    QLabel* DateLabel = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(class QMouseEvent* event) override;
};

// Makes and shows a notice (owner none); the notice frees itself when closed.
TForm_Tip* OpenTip(const QString& title, const QString& content, const QString& target = {},
                   int placement = 0);
