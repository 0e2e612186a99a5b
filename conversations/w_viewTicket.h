#pragma once
// TForm_viewTicket: the view of one vote (caption "投票"): subject, creator, the
// user's vote state, the counts, the description, the participants and one
// TViewTicketItem per option.
//
// The main window creates it, registers "查看投票" + vote name = its handle in
// OpenWindows, fills the labels and memos, shows it and adds the option rows with
// AddItem. WM_NEW_MESSAGE with a TTicketRecieve record refreshes the rows. Closing
// removes the registration; the view frees itself.
#include "platform/ui/ToolWindow.h"

#include <QList>

class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;
class TViewTicketItem;

class TForm_viewTicket : public TToolWindow {
    Q_OBJECT
public:
    explicit TForm_viewTicket(QWidget* owner);

    bool SingleChoice = false;
    QString TicketName;

    QLabel* Label1 = nullptr; // subject
    QLabel* Label2 = nullptr; // "发起人："
    QLabel* Label3 = nullptr; // the user's vote state
    QLabel* Label4 = nullptr; // "已投人数：" n "总人数：" m
    QTextEdit* memo1 = nullptr;
    QTextEdit* memo2 = nullptr;
    QScrollArea* spSkinScrollPanel1 = nullptr;
    QPushButton* spSkinSpeedButton2 = nullptr; // "刷新" / "投票"
    QPushButton* spSkinSpeedButton1 = nullptr; // "取消"

    // Adds one option row below the others.
    TViewTicketItem* AddItem(const QString& option, int count, int total, bool canVote);
    const QList<TViewTicketItem*>& Items() const { return m_items; }
    // The option texts of the ticked rows, in row order.
    QStringList CheckedOptions() const;

    // "刷新" asks for the results, "投票" casts the ticked options.
    void spSkinSpeedButton2Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool HandleWindowMessage(TWindowMessageEvent& message) override;

private:
    void ItemChecked(TViewTicketItem* item);
    void ShowResults(const struct TTicketRecieve& results);
    QList<TViewTicketItem*> m_items;
    QVBoxLayout* m_rows = nullptr;
};
