#pragma once
// The card shown while the cursor rests on a directory node: who or what the node is.
// The texts are made by plain functions so the rules are checked without a window; the
// card window (TForm_hint) shows them without taking the focus and hides itself once the
// cursor has left both the node and the card.
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
struct TCustomerUser;
struct TFriendUser;

// Where a pop-up beside the cursor goes: to the cursor's left when the main window's left
// edge is right of one fifth of the screen, else to its right; 10 pixels above it.
QPoint PlaceBesideCursor(QPoint cursor, int popupWidth, int mainWindowLeft, int screenWidth);

struct THoverCardText {
    bool picture = false; // show the colleague picture
    bool female = false;
    QString line1, line2, line5, line6;
    QString line3;          // empty: keep the previous text (a colleague's unknown presence)
    bool line3Shown = true; // false hides it
    bool detailsLink = false;
};

// The texts of a colleague's card; previousPresenceLine is kept for unknown presence codes.
THoverCardText ColleagueCardText(const TFriendUser& colleague, const QString& previousPresenceLine);
THoverCardText CustomerCardText(const TCustomerUser& customer);
// A vote's card: its title, initiator name and content.
THoverCardText VoteCardText(const QString& title, const QString& initiator, const QString& content);
// A meeting room or multi-person chat: caption, creator and the member names of the id
// list that name colleagues (nameOf gives "" for an id that is not a colleague, and a null
// string when the id names no colleague).
THoverCardText MeetingCardText(const QString& caption, const QString& creator, const QString& idList,
                               const std::function<QString(const QString& id)>& nameOf);

class TForm_hint : public QWidget {
    Q_OBJECT
public:
    explicit TForm_hint(QWidget* mainWindow);

    // Fills and shows the card for a node (compared by identity); the same node again
    // changes nothing.
    void ShowFor(const void* node, const THoverCardText& text, QPoint cursor);
    // The cursor left the node: hide unless it is over the card (then watch it leave).
    void HidePopup();
    const void* ShownNode() const { return m_node; }
    std::function<void()> OnDetails; // the link "详细资料"
    std::function<void()> OnHidden;  // the trees repaint

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Image1;
    QTimer* Timer2;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideNow();
    bool cursorOver() const;
    QPointer<QWidget> m_main;
    const void* m_node = nullptr;
};
