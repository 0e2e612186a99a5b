#pragma once
// TTalkHistoryPane: the history page of a chat window's right panel ("聊天记录"): the
// stored conversation with one colleague or one meeting in pages of 20 (each page
// oldest first), the page bar "<<", "<", ">", ">>" with the page box, a period box and
// a text search (hits newest first), and "查看更多记录", which opens the history viewer
// on the same contact. A chat window embeds it with one call and calls Open each time
// it shows its history.
#include "conversations/TalkHistory.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QToolButton;
class TTalkHistorySearch;

class TTalkHistoryPane : public QWidget {
    Q_OBJECT
public:
    explicit TTalkHistoryPane(QWidget* parent);
    ~TTalkHistoryPane() override;

    // The database read; the account's log database unless set.
    void SetDatabase(TQvDatabase* db, const QString& connection);

    // Counts the contact's rows and shows the newest page (an empty history leaves the
    // display as it is).
    void Open(const THistoryScope& scope);
    // Shows the page whose newest row is at position start.
    void ShowHistoryPage(int start);
    // Starts the search of spSkinEdit1's text over ComboBox1's period; an empty text or a
    // running search starts nothing. Returns true when a search started.
    bool SearchHistory();
    void StopSearch();
    bool Searching() const;

    int PageStart() const { return m_pageStart; }
    int RowCount() const { return m_rows; }
    const THistoryScope& Scope() const { return m_scope; }

    QWidget* Panel_LookMore = nullptr;
    QPushButton* spSkinButton2 = nullptr; // "查看更多记录"
    QTextBrowser* TaskList = nullptr;
    QWidget* Panel_rightB = nullptr;
    QToolButton* spSkinSpeedButton2 = nullptr; // "<<"
    QToolButton* spSkinSpeedButton3 = nullptr; // "<"
    QToolButton* spSkinSpeedButton4 = nullptr; // ">"
    QToolButton* spSkinSpeedButton5 = nullptr; // ">>"
    QLineEdit* PageNum = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QLineEdit* spSkinEdit1 = nullptr;
    QToolButton* spSkinSpeedButton1 = nullptr; // "搜索"

signals:
    // A search ended (hits listed); for those who wait on it.
    void searchEnded();

private:
    TTalkHistoryStore Store() const;
    void AppendItem(const TDItem& item, const QString& timeText);
    void MarkTransferPath(int from);
    void SetNavigationEnabled(bool enabled);
    void PageNumEntered();
    void SearchDone(const THistorySearchResult& result);

    TQvDatabase* m_db = nullptr;
    QString m_connection;
    THistoryScope m_scope;
    int m_rows = 0;
    int m_pageStart = 0;
    THistoryMark m_mark; // the page shown, from which the next page is read by key
    TTalkHistorySearch* m_search = nullptr;
    // The paths of the transfer notes shown; their links name them by index after a token
    // of this pane, so that a link inside a stored message cannot pass for one.
    QStringList m_notePaths;
    QString m_noteScheme;
};
