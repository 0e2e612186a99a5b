// A local database as the next start may find it: any bytes for the file, and the -wal a killed
// run left beside it (the input from the first WAL magic number on). The check made before the
// file is opened for writing leaves the file and its -wal byte for byte. The file is one of the
// program's own: one not found sound keeps its bytes and its -wal through the uses the client
// then makes of it, where it stays (it could not be checked) or under the name it was set aside
// to (it is damaged), and its -wal is never replayed or removed.
#include "core/QvDb.h"
#include "core/QvDb_check.h"
#include "core/QvDb_conn.h"
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray Contents(const QString& path)
{
    QByteArray all;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile file(path + QLatin1String(suffix));
        all += file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
        all += '|';
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    qsizetype walAt = -1;
    for (const char* magic : {"\x37\x7f\x06\x82", "\x37\x7f\x06\x83"}) {
        const qsizetype at = bytes.indexOf(QByteArrayView(magic, 4));
        if (at >= 0 && (walAt < 0 || at < walAt))
            walAt = at;
    }
    const QByteArray file = walAt < 0 ? bytes : bytes.first(walAt);
    // A folder of its own, emptied: what an input before left (its set-aside files, the stamp
    // of a normal close) is no part of this one.
    QDir folder(QDir(fuzzsupport::Home()).filePath(QStringLiteral("localdb")));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    const QString path = fuzzsupport::WriteFile(QStringLiteral("localdb/Cfuzz_log.mdb"), file);
    if (walAt >= 0)
        fuzzsupport::WriteFile(QStringLiteral("localdb/Cfuzz_log.mdb-wal"), bytes.mid(walAt));
    const QByteArray before = Contents(path);

    QString why;
    const qvdb::TFileCheck state = qvdb::CheckWithoutWriting(path, &why);
    if (Contents(path) != before)
        __builtin_trap(); // the check wrote to what it checked
    qvdb::OwnFile(path);
    TQvDatabase db;
    const QString conn = TQvDatabase::ConnectionStringFor(path);
    (void)db.Query(conn, QStringLiteral("select count(*) from sqlite_master"));
    (void)db.ExecSQL(conn, QStringLiteral("create table 聊天记录(ID integer)"));
    TQvDatabase::CloseConnections(conn);
    // (An empty file holds nothing to lose: it is set up as new, and a -wal beside it set aside.)
    if (state == qvdb::TFileCheck::Damaged && !file.isEmpty() &&
        Contents(path + QStringLiteral(".damaged")) != before)
        __builtin_trap(); // a damaged file was written, or not kept whole
    if (state == qvdb::TFileCheck::Unchecked && !file.isEmpty() && Contents(path) != before)
        __builtin_trap(); // a file that could not be checked was written
    return 0;
}
