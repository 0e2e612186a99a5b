#pragma once
// The quick search of the main window's search box: colleagues and address-book
// customers whose name, number or unit match the typed text, at most ten lines, one
// contact and one number a line.
//
// The search runs on a worker over a snapshot of the colleague list (never the live
// directory, which the organisation list may refill meanwhile) and over the customers as
// the worker last read them (TCustomerIndex, read again when the database changed). The
// typed text is data, never part of a statement. One search at a time: a new keystroke
// stops the last without blocking the main thread, and a stale result is never shown.
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <memory>

class TCustomerIndex;
class TQvDatabase;

struct TSearchColleague {
    qint64 Id = 0;
    QString Name;
    QString Mobile;
    QString Phone;
    QString Group;
};
using TColleagueSnapshot = std::shared_ptr<const QList<TSearchColleague>>;

struct TSearchLine {
    int Kind = 0; // 1 colleague, 2 address-book customer
    QString Name;
    QString Number;
    QString Group;
    QString Id; // colleague id or the customer's record number
    // Name, number and unit as the list shows them.
    QString DisplayText() const;
    bool operator==(const TSearchLine&) const = default;
};

namespace quicksearch {

constexpr int MaxLines = 10;

// The colleague lines for the text, appended to lines until there are MaxLines. Returns
// false when stop was raised meanwhile.
bool MatchColleagues(const QList<TSearchColleague>& colleagues, const QString& text,
                     QList<TSearchLine>& lines, const std::atomic<bool>& stop);
// The customer lines of table 用户表, appended until there are MaxLines; customers is read
// again first when the table may have changed (a table that cannot be read gives no lines).
bool MatchCustomers(TCustomerIndex& customers, TQvDatabase& db, const QString& connection,
                    const QString& text, QList<TSearchLine>& lines, const std::atomic<bool>& stop);

} // namespace quicksearch

Q_DECLARE_METATYPE(QList<TSearchLine>)

class TQuickSearch : public QObject {
    Q_OBJECT
public:
    explicit TQuickSearch(QObject* parent = nullptr);
    ~TQuickSearch() override; // stops a running search and waits for it

    void SetColleagues(TColleagueSnapshot colleagues) { m_colleagues = std::move(colleagues); }
    // The account database (not owned; nullptr searches the colleagues alone).
    void SetDatabase(TQvDatabase* db, const QString& connection);

    // Reads the customers on the worker if they changed since it last did, so that the
    // keystrokes to come find them in memory (typing has begun).
    void Prepare();
    // Starts a search for the text; a running one is told to stop and its result dropped.
    void Start(const QString& text);
    void Cancel();
    bool Running() const { return m_running; }

signals:
    void resultsReady(const QList<TSearchLine>& lines);

private:
    QThreadPool m_pool; // one worker, kept: searches never overlap, its connection stays open
    TColleagueSnapshot m_colleagues;
    TQvDatabase* m_db = nullptr;
    QString m_connection;
    std::shared_ptr<TCustomerIndex> m_customers; // used on the worker only
    std::atomic<bool> m_preparing{false};
    std::atomic<bool> m_closing{false};
    std::shared_ptr<std::atomic<bool>> m_stop;
    quint64 m_generation = 0;
    bool m_running = false;
};
