// A database file as a run that ended without closing it leaves it: the file, and beside it the
// -wal holding the changes of that run and the -shm. Damaged past its first 100 bytes (the header
// still SQLite's), it is found damaged by the check made before it is opened for writing, and the
// file, its -wal and its -shm stay byte for byte through every use; the same file undamaged opens
// with the changes the -wal holds.
#include "core/QvDb.h"
#include "core/QvDb_check.h"
#include "tests/support/FileBytes.h"
#include "tests/support/client/Capabilities.h"
#include "tests/support/client/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const char* const kSuffixes[] = {"", "-wal", "-shm"};

// Writes a database in WAL mode and leaves it as a killed writer does: 300 rows checkpointed
// into the file, then an index and 200 rows that are only in the -wal. withLog false: the
// writer closed and took its -wal and -shm with it.
bool LeaveDatabase(const QString& path, bool withLog)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return false;
    QString sql = QStringLiteral("pragma journal_mode=wal; create table 聊天记录(ID integer primary key, "
                                 "聊天内容 text); begin;");
    for (int i = 0; i < 300; ++i)
        sql += QStringLiteral("insert into 聊天记录(聊天内容) values('第%1句 %2');")
                   .arg(i)
                   .arg(QString(40, u'x'));
    sql += QStringLiteral("commit; pragma wal_checkpoint(truncate); pragma wal_autocheckpoint=0;"
                          "create index 内容 on 聊天记录(聊天内容); begin;");
    for (int i = 300; i < 500; ++i)
        sql += QStringLiteral("insert into 聊天记录(聊天内容) values('第%1句');").arg(i);
    sql += QStringLiteral("commit;");
    bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (ok && withLog) {
        // The files as they are while the writer lives: what a kill leaves.
        const QString kept = path + QStringLiteral(".left");
        for (const char* suffix : kSuffixes)
            ok = ok && QFile::copy(path + QLatin1String(suffix), kept + QLatin1String(suffix));
    }
    sqlite3_close_v2(db);
    if (ok && withLog) {
        for (const char* suffix : kSuffixes) {
            QFile::remove(path + QLatin1String(suffix));
            ok = ok && QFile::rename(path + QStringLiteral(".left") + QLatin1String(suffix),
                                     path + QLatin1String(suffix));
        }
    }
    return ok;
}

// The file's first 100 bytes (its header), then bytes of no format, as long as it was.
bool DamagePastHeader(const QString& path)
{
    QByteArray bytes = testfiles::Bytes(path);
    if (bytes.size() <= 100)
        return false;
    bytes = bytes.left(100) + testfiles::Noise(int(bytes.size()) - 100);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::string Digests(const QString& path)
{
    QStringList digests;
    for (const char* suffix : kSuffixes)
        digests << QString::fromLatin1(testfiles::Digest(path + QLatin1String(suffix)));
    return digests.join(u' ').toStdString();
}

} // namespace

TEST(DamagedDatabase, IsFoundWithoutWritingAndNeverOpenedForWriting)
{
    struct Case {
        const char* name;
        bool withLog;
        bool damaged;
    };
    const Case cases[] = {
        {"the log of a killed run beside it, damaged past the header", true, true},
        {"closed as it should be, damaged past the header", false, true},
        {"the log of a killed run beside it, undamaged", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Cdemo_log.mdb"));
        ASSERT_TRUE(LeaveDatabase(path, c.withLog));
        if (c.withLog) {
            ASSERT_GT(QFile(path + QStringLiteral("-wal")).size(), 0);
            ASSERT_TRUE(QFile::exists(path + QStringLiteral("-shm")));
        }
        if (c.damaged) {
            ASSERT_TRUE(DamagePastHeader(path));
        }
        const std::string before = Digests(path);

        QString why;
        EXPECT_EQ(qvdb::CheckWithoutWriting(path, &why),
                  c.damaged ? qvdb::TFileCheck::Damaged : qvdb::TFileCheck::Sound)
            << why.toStdString();
        EXPECT_EQ(Digests(path), before);

        // Every use the client makes of it: a line stored, the history read, the tables listed.
        TQvDatabase db;
        const QString conn = TQvDatabase::ConnectionStringFor(path);
        QString error;
        const int stored = db.ExecSQL(conn, QStringLiteral("insert into 聊天记录(聊天内容) values(?)"),
                                      {QStringLiteral("新的一句")}, &error);
        const TDbRows rows = db.Query(conn, QStringLiteral("select count(*) from 聊天记录"));
        QStringList tables;
        db.GetTableNames(conn, tables, false);
        TQvDatabase::CloseConnections(conn);
        if (c.damaged) {
            EXPECT_EQ(stored, -1);
            EXPECT_TRUE(error.contains(QStringLiteral("malformed"))) << error.toStdString();
            EXPECT_FALSE(rows.ok);
            EXPECT_TRUE(tables.isEmpty());
            EXPECT_EQ(Digests(path), before);
        } else {
            EXPECT_EQ(stored, 1) << error.toStdString();
            ASSERT_TRUE(rows.ok) << rows.error.toStdString();
            EXPECT_EQ(rows.rows[0][0].toInt(), 501); // the -wal's 200 rows are there
        }
    }
}

// The check copies the file to the temporary folder; where the copy cannot be made there (no
// room for a large history), the file is used as it always was, not refused.
TEST(DamagedDatabase, AFileThatCannotBeCheckedIsUsedAsBefore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Cdemo_log.mdb"));
    ASSERT_TRUE(LeaveDatabase(path, true));
    SmallDisk full(64 * 1024);
    if (!full.mounted())
        TAVIMO_SKIP_WITHOUT("a tmpfs mount (root)");
    full.fill();
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", full.path().toUtf8());
    QString why;
    EXPECT_EQ(qvdb::CheckWithoutWriting(path, &why), qvdb::TFileCheck::Unchecked) << why.toStdString();

    TQvDatabase db;
    const QString conn = TQvDatabase::ConnectionStringFor(path);
    QString error;
    const int stored = db.ExecSQL(conn, QStringLiteral("insert into 聊天记录(聊天内容) values(?)"),
                                  {QStringLiteral("新的一句")}, &error);
    const TDbRows rows = db.Query(conn, QStringLiteral("select count(*) from 聊天记录"));
    TQvDatabase::CloseConnections(conn);
    if (tmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmp);
    EXPECT_EQ(stored, 1) << error.toStdString();
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    EXPECT_EQ(rows.rows[0][0].toInt(), 501);
}
