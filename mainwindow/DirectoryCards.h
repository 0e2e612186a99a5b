#pragma once
// The cards of the directory trees: the hover card of a colleague, meeting or vote node
// (also for a recent entry, which stands for a colleague or a meeting), the painted card
// of a meeting, chat or vote row, and the balance button with its pop-up.
#include "mainwindow/DirectoryBars.h"

#include <QObject>

class IDirectoryActions;
class QMenu;
class QPainter;
class QRect;
class QToolButton;
class QWidget;
class TBarNode;
class TForm_hint;
class TForm_showfreemoney;

class TDirectoryCards : public QObject {
    Q_OBJECT
public:
    // The pop-ups belong to mainWindow.
    TDirectoryCards(QWidget* mainWindow, const TDirectoryBars& bars, IDirectoryActions& actions);

    // The bars show the cards while hovered; opening one of the menus hides the card.
    void Attach(const QList<QMenu*>& menus);
    // The balance button ("spSkinSpeedButton2") at the end of the top bar.
    QToolButton* AddBalanceButton(QWidget* topBar);

    void ShowColleagueCard(TBarNode* node);
    void ShowMeetingCard(TBarNode* node);
    // A hovered node of the meeting or recent-contacts tree.
    void NodeHover(TUCGroupBar* bar, TBarNode* node);
    void Hide();
    void PaintMeetingCard(QPainter& painter, const QRect& rect, TBarNode* node) const;

    TForm_hint* HoverCard() const { return m_hint; }

private:
    // A colleague's name, the user's own for the own id; empty when unknown.
    QString NameOf(const QString& id) const;

    QWidget* m_main;
    TDirectoryBars m_bars;
    IDirectoryActions& m_actions;
    TForm_hint* m_hint = nullptr;
    TForm_showfreemoney* m_balance = nullptr;
    QToolButton* m_balanceButton = nullptr;
};
