#pragma once
// The databases of the client's tests. Fixtures inherit one of them next to
// ::testing::Test (or hold one); the connections opened are closed when it goes.
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "tests/support/client/ProgramFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace clienttest {

// One database file in a folder of its own: Create makes it and points conn at it.
struct TDbFile {
    QTemporaryDir dir;
    QString path;
    QString conn;
    TQvDatabase db;

    TDbFile() = default;
    TDbFile(const TDbFile&) = delete;
    TDbFile& operator=(const TDbFile&) = delete;
    ~TDbFile()
    {
        if (!conn.isEmpty())
            TQvDatabase::CloseConnections(conn);
    }

    bool Create(const QString& name)
    {
        if (!dir.isValid())
            return false;
        path = dir.filePath(name);
        conn = TQvDatabase::ConnectionStringFor(path);
        return TQvDatabase::CreateMdbFile(path);
    }
};

// A program folder of the test's own and the database object of one account in it.
// Fixtures set what their account needs (UserDir, the program build) after Prepare.
struct TAccountDb : TProgramFolder {
    std::unique_ptr<TQvDatabase> db;

    TAccountDb() = default;
    TAccountDb(const TAccountDb&) = delete;
    TAccountDb& operator=(const TAccountDb&) = delete;
    ~TAccountDb()
    {
        if (db)
            for (const QString& c : {db->UserConnection, db->LogConnection, db->SharedConnection})
                if (!c.isEmpty())
                    TQvDatabase::CloseConnections(c);
        CurrentAccount().UserDir.clear();
    }

    // Points the program at the folder, makes its folders (the data folder included) and
    // the database object of the account; nothing is opened yet.
    bool Prepare(const QString& account)
    {
        if (!Enter() || !QDir().mkpath(AppPaths().DataDir))
            return false;
        CurrentAccount().UserDir.clear();
        db = std::make_unique<TQvDatabase>();
        db->Account = account;
        return true;
    }
};

} // namespace clienttest
