#include "mainwindow/QuickSearch.h"

#include "core/QvDb.h"
#include "core/WriteLog.h"

#include <QRunnable>
#include <QSet>

QString TSearchLine::DisplayText() const
{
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
    // A colleague of several departments is in the directory once per department: one match.
    QSet<qint64> seen;
    for (const TSearchColleague& c : colleagues) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        if (full(lines))
            break;
        if (seen.contains(c.Id))
            continue;
        seen.insert(c.Id);
        auto add = [&](const QString& number) {
            lines.append({1, c.Name, number, c.Group, QString::number(c.Id)});
        };
        if (c.Mobile.startsWith(text)) {
            add(c.Mobile);
        } else if (c.Phone.startsWith(text)) {
            add(c.Phone);
        } else if (c.Name.contains(text)) {
            if (c.Mobile.isEmpty() && c.Phone.isEmpty())
                add(QString());
            if (!c.Mobile.isEmpty())
                add(c.Mobile);
            if (!full(lines) && !c.Phone.isEmpty())
                add(c.Phone);
        }
    }
    return true;
}

bool MatchCustomers(TQvDatabase& db, const QString& connection, const QString& text,
                    QList<TSearchLine>& lines, const std::atomic<bool>& stop)
{
    if (full(lines))
        return true;
    const QString literal = LikeLiteral(text);
    const QString contains = u'%' + literal + u'%';
    const QString begins = literal + u'%';
    TDbCursor rows = db.OpenCursor(connection,
                                   QStringLiteral("select 记录编号, 姓名, 手机, 电话, 单位 from 用户表 where "
                                                  "姓名 like ? escape '\\' or 手机 like ? escape '\\' or "
                                                  "电话 like ? escape '\\' or 单位 like ? escape '\\'"),
                                   {contains, begins, begins, contains});
    if (!rows.ok())
        AppLog().Add(QStringLiteral("通讯录查询失败: ") + rows.error());
    auto longNumber = [](const QString& n) { return n.size() > 8; };
    while (rows.next()) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        if (full(lines))
            break;
        const QString id = rows.value(0).toString();
        const QString name = rows.value(1).toString();
        const QString mobile = rows.value(2).toString();
        const QString phone = rows.value(3).toString();
        const QString unit = rows.value(4).toString();
        auto add = [&](const QString& number) { lines.append({2, name, number, unit, id}); };
        // LIKE ignores the case of Latin letters; the match itself is exact.
        if (name.contains(text) || unit.contains(text)) {
            if (longNumber(mobile))
                add(mobile);
            if (!full(lines) && longNumber(phone))
                add(phone);
        } else {
            if (mobile.startsWith(text))
                add(mobile);
            if (!full(lines) && phone.startsWith(text))
                add(phone);
        }
    }
    return true;
}

} // namespace quicksearch

TQuickSearch::TQuickSearch(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<QList<TSearchLine>>();
    m_pool.setMaxThreadCount(1);
}

TQuickSearch::~TQuickSearch()
{
    Cancel();
    m_pool.waitForDone();
}

void TQuickSearch::Cancel()
{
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
    const quint64 generation = m_generation;
    TColleagueSnapshot colleagues = m_colleagues;
    TQvDatabase* db = m_db;
    const QString connection = m_connection;
    m_pool.start([this, stop, generation, colleagues, db, connection, text] {
        QList<TSearchLine> lines;
        bool done = true;
        if (colleagues)
            done = quicksearch::MatchColleagues(*colleagues, text, lines, *stop);
        if (done && db && !connection.isEmpty())
            done = quicksearch::MatchCustomers(*db, connection, text, lines, *stop);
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
