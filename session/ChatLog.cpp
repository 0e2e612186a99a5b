/*
 * Stores and queries chat lines and inbox rows through the log connection of TQvDatabase. Before
 * writing, EnsureDeliveryIdentity adds missing columns and the unique 投递标识 indexes once per log
 * connection per run, under a mutex. Those indexes make a repeated delivery fail to insert, and
 * ChatRecordDelivered counts both tables to tell whether an identity is already stored. The other
 * helpers flag undelivered lines, convert old inbox times, create the inbox time index, pick chats
 * without recent lines and turn a database error into a message for the user.
 */
#include "session/ChatLog.h"

#include "core/QvDb.h"
#include "core/QvDbCatalog.h"
#include "core/TurnBatch.h"
#include "core/WriteLog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <algorithm>

// Adds the columns that the catalog lists for 聊天记录 and the table lacks; without a database or a
// catalog entry it does nothing.
void EnsureChatColumns(TQvDatabase* db, const QString& connection)
{
    // A log database made by an earlier build has no 未送达 yet.
    if (const TQvTableDef* table = FindQvTable(QStringLiteral("聊天记录")); db && table)
        db->AddMissingColumns(connection, table->name, table->columns);
}

namespace {

bool logReady(const TQvDatabase* db)
{
    // A null database and an empty connection name both count as not ready, and every entry point
    // checks this first.
    return db && !db->LogConnection.isEmpty();
}

// A log database made by an earlier build has no 投递标识 yet in 聊天记录 and 收件表: the
// columns and their unique indexes are added once per database file and run (rows stored
// before keep an empty identity).
void EnsureDeliveryIdentity(TQvDatabase* db)
{
    // These function-local statics are shared by all threads for the whole process, which is why
    // the mutex guards them.
    static QMutex lock;
    static QSet<QString> done;
    const QMutexLocker locker(&lock);
    if (done.contains(db->LogConnection))
        return;
    // The connection is marked done before the work, so a step that fails is not tried again in
    // this run.
    done.insert(db->LogConnection);
    EnsureChatColumns(db, db->LogConnection);
    if (const TQvTableDef* inbox = FindQvTable(QStringLiteral("收件表")))
        db->AddMissingColumns(db->LogConnection, inbox->name, inbox->columns);
    const QString indexes[][2] = {{QStringLiteral("投递标识"), QStringLiteral("聊天记录")},
                                  {QStringLiteral("收件投递标识"), QStringLiteral("收件表")}};
    for (const auto& [index, table] : indexes) {
        QString error;
        // An index that already exists is not an error. Any other failure is logged, and writing
        // still goes on.
        if (db->ExecSQL(db->LogConnection,
                        QStringLiteral("create unique index %1 on %2(投递标识)").arg(index, table), {},
                        &error) < 0 &&
            !error.contains(QStringLiteral("already exists")))
            AppLog().Add(table + QStringLiteral("投递标识索引: ") + error);
    }
}

} // namespace

bool SaveChatRecord(TQvDatabase* db, const QString& senderName, const QByteArray& content,
                    const QString& meetingId, const QDateTime& time, qint64 senderId,
                    const QString& deliveryId, bool note, QString* error)
{
    // Fails with its own error text when no log is open, so the caller can still report a reason.
    if (!logReady(db)) {
        if (error)
            *error = QStringLiteral("no log database");
        return false;
    }
    EnsureDeliveryIdentity(db);
    // Lines of one turn of the main thread (a burst) commit together; a push is acknowledged
    // only after that commit.
    turnbatch::Join(db->LogConnection);
    QString failure;
    // An empty delivery id is stored as NULL, which the unique index allows many times. The name
    // is cut to ChatNameLimit characters, and note is stored as 1 or 0.
    const int rows = db->ExecSQL(
        db->LogConnection,
        QStringLiteral(
            "insert into 聊天记录(好友ID, 好友姓名, 聊天内容, 聊天时间, 会议ID, 投递标识, 记录类型) "
            "values(?, ?, ?, ?, ?, ?, ?)"),
        {QString::number(senderId), senderName.left(ChatNameLimit), content, time, meetingId,
         deliveryId.isEmpty() ? QVariant() : QVariant(deliveryId), note ? 1 : 0},
        &failure);
    // Any result other than exactly one inserted row is a failure, and that includes a duplicate
    // 投递标识 rejected by the unique index.
    if (rows != 1) {
        AppLog().Add(QStringLiteral("聊天记录保存失败: ") + failure);
        if (error)
            *error = failure;
        return false;
    }
    return true;
}

bool ChatRecordDelivered(TQvDatabase* db, const QString& deliveryId)
{
    // An empty id is never reported as delivered, because empty ids are stored as NULL.
    if (!logReady(db) || deliveryId.isEmpty())
        return false;
    EnsureDeliveryIdentity(db);
    const TDbRows r = db->Query(db->LogConnection,
                                QStringLiteral("select (select count(*) from 聊天记录 where 投递标识=?) + "
                                               "(select count(*) from 收件表 where 投递标识=?) as n"),
                                {deliveryId, deliveryId});
    // True when either table holds the id; a failed query counts as not delivered.
    return r.ok && !r.isEmpty() && r.value(0, QStringLiteral("n")).toInt() > 0;
}

int MarkChatRecordUndelivered(TQvDatabase* db, const QStringList& peerIds, const QString& meetingId,
                              const QByteArray& content, bool undelivered)
{
    if (!logReady(db))
        return 0;
    EnsureChatColumns(db, db->LogConnection);
    int marked = 0;
    for (const QString& peer : peerIds) {
        // For each peer only the newest row with the same meeting, sender and content is changed.
        // Marking takes the newest row of all, and clearing takes the newest row still marked.
        const int rows = db->ExecSQL(
            db->LogConnection,
            undelivered
                ? QStringLiteral("update 聊天记录 set 未送达=1 where ID=(select max(ID) from 聊天记录 "
                                 "where 会议ID=? and 好友ID=? and 聊天内容=?)")
                : QStringLiteral("update 聊天记录 set 未送达=0 where ID=(select max(ID) from 聊天记录 "
                                 "where 会议ID=? and 好友ID=? and 聊天内容=? and 未送达=1)"),
            {meetingId, peer, content});
        // A negative result, meaning an error, counts as zero.
        marked += std::max(0, rows);
    }
    // Only a failed marking is logged; a clear that finds nothing is not.
    if (marked == 0 && undelivered)
        AppLog().Add(QStringLiteral("未送达的消息未找到记录"));
    return marked;
}

namespace {

// One 收件表 row (no number: a notice, whose 号码 keeps its default).
bool StoreInboxRow(TQvDatabase* db, const QString* number, const QString& content, const QDateTime& now,
                   const QString& deliveryId, QString* error)
{
    if (!logReady(db)) {
        if (error)
            *error = QStringLiteral("no log database");
        return false;
    }
    EnsureDeliveryIdentity(db);
    // The time is written as yyyy-MM-dd hh:mm:ss text and 阅读标志 as 0. A number goes first so the
    // values match the five-column insert.
    QVariantList values{content, now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), 0,
                        deliveryId.isEmpty() ? QVariant() : QVariant(deliveryId)};
    if (number)
        values.prepend(*number);
    return db->ExecSQL(
               db->LogConnection,
               number ? QStringLiteral("insert into 收件表(号码,内容,时间,阅读标志,投递标识) "
                                       "values(?, ?, ?, ?, ?)")
                      : QStringLiteral("insert into 收件表(内容,时间,阅读标志,投递标识) values(?, ?, ?, ?)"),
               values, error) == 1;
}

} // namespace

bool StoreInboxNotice(TQvDatabase* db, const QString& content, const QDateTime& now,
                      const QString& deliveryId, QString* error)
{
    return StoreInboxRow(db, nullptr, content, now, deliveryId, error);
}

bool StoreInboxFromNumber(TQvDatabase* db, const QString& number, const QString& content,
                          const QDateTime& now, const QString& deliveryId, QString* error)
{
    return StoreInboxRow(db, &number, content, now, deliveryId, error);
}

QString UnsavedHistoryText(const TQvDatabase* db, const QString& error)
{
    // The path is empty when there is no database. The cases are checked in order and the first
    // match wins. Example: "database disk image is malformed" on a writable file in a writable
    // folder gives the damaged-file text. The read-only case also applies to any error when the
    // file or its folder cannot be written.
    const QString path = db ? TQvDatabase::PathOfConnection(db->LogConnection) : QString();
    // Error texts are matched without regard to case.
    const QString lower = error.toLower();
    const QFileInfo file(path);
    QString why;
    if (path.isEmpty())
        why = QStringLiteral("记录文件没有打开");
    else if (lower.contains(QStringLiteral("cannot be set aside")))
        why = QStringLiteral("记录文件已损坏，不是可用的数据库，也无法把它另存到旁边");
    else if (lower.contains(QStringLiteral("cannot check the database")))
        why = QStringLiteral("记录文件这次无法检查（内存不足，或正被其他程序使用），没有打开");
    else if (lower.contains(QStringLiteral("damaged database")))
        why = QStringLiteral("记录文件已损坏，不是可用的数据库");
    else if (lower.contains(QStringLiteral("readonly")) || lower.contains(QStringLiteral("read-only")) ||
             (file.exists() && !file.isWritable()) || !QFileInfo(file.absolutePath()).isWritable())
        why = QStringLiteral("记录文件或其文件夹是只读的");
    else if (lower.contains(QStringLiteral("not a database")) ||
             lower.contains(QStringLiteral("malformed")) || lower.contains(QStringLiteral("corrupt")))
        why = QStringLiteral("记录文件已损坏，不是可用的数据库");
    else if (lower.contains(QStringLiteral("full")))
        why = QStringLiteral("磁盘已满");
    else
        why = error.isEmpty() ? QStringLiteral("原因不明") : error;
    QString text = QStringLiteral("聊天记录和收件箱消息无法保存：%1。").arg(why);
    if (!path.isEmpty())
        text += QStringLiteral("\n记录文件：") + QDir::toNativeSeparators(path);
    text += QStringLiteral("\n收到的消息没有存入历史记录，服务器会再次发送；原有记录未作改动。");
    return text;
}

int ConvertInboxTimes(TQvDatabase* db)
{
    if (!logReady(db))
        return 0;
    // Old rows hold a 14-character time without dashes. Its first twelve characters, with "20" put
    // in front, are read as yyyyMMddhhmmss, and the last two are ignored.
    const TDbRows old = db->Query(
        db->LogConnection,
        QStringLiteral("select 编号, 时间 from 收件表 where 时间 not like '%-%' and length(时间)=14"));
    // Returns -1 when the query fails, 0 when there is nothing to convert, and otherwise the
    // number of rows rewritten.
    if (!old.ok)
        return -1;
    if (old.isEmpty())
        return 0;
    // All updates share one transaction. A row whose text does not parse is left as it is and is
    // not counted.
    TDbTransaction transaction(*db, db->LogConnection);
    int converted = 0;
    for (const QVariantList& row : old.rows) {
        const QDateTime time = QDateTime::fromString(QStringLiteral("20") + row.value(1).toString().left(12),
                                                     QStringLiteral("yyyyMMddhhmmss"));
        if (time.isValid() &&
            db->ExecSQL(db->LogConnection, QStringLiteral("update 收件表 set 时间=? where 编号=?"),
                        {time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), row.value(0)}) == 1)
            ++converted;
    }
    // A failed commit returns -1 even when some rows were counted.
    if (!transaction.commit()) {
        AppLog().Add(QStringLiteral("收件表时间转换失败"));
        return -1;
    }
    return converted;
}

bool EnsureInboxIndex(TQvDatabase* db)
{
    if (!logReady(db))
        return false;
    QString error;
    // An index that already exists counts as success.
    if (db->ExecSQL(db->LogConnection, QStringLiteral("create index 时间 on 收件表(时间, 编号)"), {},
                    &error) >= 0 ||
        error.contains(QLatin1String("already exists")))
        return true;
    AppLog().Add(QStringLiteral("收件表索引: ") + error);
    return false;
}

QString FindInactiveChats(TQvDatabase* db, const QStringList& chatIds, int days, const QDateTime& now,
                          bool* ok)
{
    // ok starts true and becomes false only when a count query fails, which also ends the scan and
    // returns the candidates found so far.
    if (ok)
        *ok = true;
    QString candidates;
    if (!logReady(db))
        return candidates;
    const QString cutoff = now.date().addDays(-days).toString(QStringLiteral("yyMMdd"));
    for (const QString& id : chatIds) {
        // The creation date is taken as the six characters before the last six of the id and
        // compared as text with the yyMMdd cutoff. Chats made on or after the cutoff are skipped.
        const QString created = id.right(12).left(6);
        if (created >= cutoff)
            continue;
        // A chat with no line newer than now minus days becomes a candidate, and each candidate id
        // is followed by a comma.
        const TDbRows rows =
            db->Query(db->LogConnection,
                      QStringLiteral("select count(*) as a1 from 聊天记录 where 会议ID=? and 聊天时间>?"),
                      {id, now.addDays(-days)});
        if (!rows.ok || rows.isEmpty()) {
            if (ok)
                *ok = false;
            return candidates;
        }
        if (rows.value(0, QStringLiteral("a1")).toInt() == 0)
            candidates += id + u',';
    }
    return candidates;
}
