/*
 * Runs the search box's matching on a single pooled worker: colleague lines come first, then
 * address-book customer lines, up to MaxLines in total. Start cancels any earlier search by
 * raising its stop flag and bumping the generation. It then copies the colleague snapshot,
 * database, connection and customer index into the worker task. The worker posts its lines back to
 * this object's thread, where a generation check drops any result that a newer Start or Cancel has
 * superseded. Prepare uses the same worker to load the customer index early.
 */
#include "mainwindow/QuickSearch.h"

#include "mainwindow/CustomerIndex.h"

#include <QSet>

QString TSearchLine::DisplayText() const
{
    // Fields are joined by this separator character; the search box turns each one into two spaces
    // for display.
    const QChar sep(0xFF);
    return Name + sep + Number + sep + Group;
}

namespace quicksearch {

namespace {

bool full(const QList<TSearchLine>& lines)
{
    return lines.size() >= MaxLines;
}

} // namespace

bool MatchColleagues(const QList<TSearchColleague>& colleagues, const QString& text,
                     QList<TSearchLine>& lines, const std::atomic<bool>& stop)
{
    // A colleague of several departments is in the directory once per department: the first
    // entry counts. The ids before a matching entry are gathered only when one matches.
    QSet<qint64> earlier;
    qsizetype gathered = 0;
    // Ids are added to the set lazily, and only up to index i, so the set costs nothing until some
    // entry matches. With ids [5, 7, 5] and a match at index 2, it gathers 5 and 7, finds 5, and
    // skips that duplicate.
    const auto listedBefore = [&](qsizetype i) {
        for (; gathered < i; ++gathered)
            earlier.insert(colleagues[gathered].Id);
        return earlier.contains(colleagues[i].Id);
    };
    for (qsizetype i = 0; i < colleagues.size(); ++i) {
        // The flag is checked once per entry; returning false tells the caller to throw away the
        // partial lines.
        if (stop.load(std::memory_order_relaxed))
            return false;
        if (full(lines))
            break;
        const TSearchColleague& c = colleagues[i];
        // A mobile prefix match wins over a phone prefix match, and each yields only the matching
        // number. A name matched anywhere yields one line per number it has.
        const bool mobile = c.Mobile.startsWith(text);
        const bool phone = !mobile && c.Phone.startsWith(text);
        if (!mobile && !phone && !c.Name.contains(text))
            continue;
        if (listedBefore(i))
            continue;
        auto add = [&](const QString& number) {
            lines.append({1, c.Name, number, c.Group, QString::number(c.Id)});
        };
        if (mobile) {
            add(c.Mobile);
        } else if (phone) {
            add(c.Phone);
        } else {
            // A name match with no numbers still gives one line with an empty number.
            if (c.Mobile.isEmpty() && c.Phone.isEmpty())
                add(QString());
            if (!c.Mobile.isEmpty())
                add(c.Mobile);
            // The mobile line may have been the tenth line, so the limit is checked again before
            // adding the phone line.
            if (!full(lines) && !c.Phone.isEmpty())
                add(c.Phone);
        }
    }
    return true;
}

bool MatchCustomers(TCustomerIndex& customers, TQvDatabase& db, const QString& connection,
                    const QString& text, QList<TSearchLine>& lines, const std::atomic<bool>& stop)
{
    // Once the colleagues have filled every line, the customers are neither read nor matched.
    if (full(lines))
        return true;
    // Refresh also fails when stop was raised. In that case false drops the search; otherwise the
    // colleague lines stand.
    if (!customers.Refresh(db, connection, stop))
        return !stop.load(); // unreadable (logged): no customer lines
    return customers.Match(text, lines, MaxLines, stop);
}

} // namespace quicksearch

TQuickSearch::TQuickSearch(QObject* parent) : QObject(parent)
{
    // Registered so that resultsReady can carry the list through queued connections.
    qRegisterMetaType<QList<TSearchLine>>();
    m_pool.setMaxThreadCount(1);
    // The worker waits for work without a timeout; a worker that ended would take its
    // connection, and with it the mark that keeps the customers in memory, along.
    m_pool.setExpiryTimeout(-1);
}

TQuickSearch::~TQuickSearch()
{
    Cancel();
    // Refresh in a running Prepare takes m_closing as its stop flag, so it ends before waitForDone
    // joins the worker.
    m_closing = true;
    m_pool.waitForDone();
}

void TQuickSearch::SetDatabase(TQvDatabase* db, const QString& connection)
{
    // The index is replaced, never cleared, so tasks already queued keep using the index they
    // captured.
    if (db != m_db || connection != m_connection || !m_customers)
        m_customers = std::make_shared<TCustomerIndex>(); // a running search keeps its own
    m_db = db;
    m_connection = connection;
}

void TQuickSearch::Prepare()
{
    // The exchange queues at most one waiting Prepare. The flag drops when that task starts, so a
    // later Prepare queues another read behind it.
    if (!m_db || m_connection.isEmpty() || m_preparing.exchange(true))
        return;
    m_pool.start([this, customers = m_customers, db = m_db, connection = m_connection] {
        m_preparing = false;
        customers->Refresh(*db, connection, m_closing);
    });
}

void TQuickSearch::Cancel()
{
    // Only this object's pointer is dropped; the worker still holds its own copy of the flag.
    if (m_stop)
        m_stop->store(true);
    m_stop.reset();
    ++m_generation;
    m_running = false;
}

void TQuickSearch::Start(const QString& text)
{
    Cancel();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_stop = stop;
    m_running = true;
    // The generation is read after Cancel incremented it. If search A has generation 1, starting B
    // moves it to 2, so A's posted result no longer matches and is dropped.
    const quint64 generation = m_generation;
    TColleagueSnapshot colleagues = m_colleagues;
    TQvDatabase* db = m_db;
    const QString connection = m_connection;
    m_pool.start([this, stop, generation, colleagues, customers = m_customers, db, connection, text] {
        QList<TSearchLine> lines;
        bool done = true;
        if (colleagues)
            done = quicksearch::MatchColleagues(*colleagues, text, lines, *stop);
        if (done && db && !connection.isEmpty())
            done = quicksearch::MatchCustomers(*customers, *db, connection, text, lines, *stop);
        // A stopped search posts nothing; m_running stays as the Cancel that stopped it left it.
        if (!done || stop->load())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, generation, lines] {
                if (generation != m_generation)
                    return; // a newer search replaced this one
                m_running = false;
                m_stop.reset();
                emit resultsReady(lines);
            },
            Qt::QueuedConnection);
    });
}
