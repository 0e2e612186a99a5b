/*
 * Builds, for benchmarks, a signed-in account with no server behind it: the folders are pointed at
 * a temporary directory, the user databases are opened, then the data module, a client and a
 * session are made, and every message box is answered with OK. The destructor undoes these steps
 * in about the reverse order.
 */
#pragma once
// A signed-in account without a server, for the benchmarks of chat windows: 张三 (1001) with
// his databases in a folder of its own, a session and the message boxes answered.
#include "core/DataModule.h"
#include "core/GlobalParameter.h"
#include "core/QvDb.h"
#include "platform/MessageBox.h"
#include "session/Session.h"

#include <QTemporaryDir>
#include <memory>

struct TBenchAccount {
    QTemporaryDir home;
    std::unique_ptr<TQvDatabase> db;
    std::unique_ptr<TDataModule1> module;
    TQvClient client{false};
    std::unique_ptr<TSession> session;

    TBenchAccount()
    {
        // Set before InitAppFolders runs. The temporary folder is removed last, since home is the
        // first member declared.
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        InitAppFolders();
        CurrentAccount().UserDir = AppPaths().ProgramDir + QStringLiteral("zhang/");
        db = std::make_unique<TQvDatabase>();
        db->Account = QStringLiteral("zhang");
        db->OpenUser();
        module = std::make_unique<TDataModule1>();
        CurrentAccount().Database = db.get();
        client.UserId = QStringLiteral("1001");
        client.DisplayName = QStringLiteral("张三");
        client.Status = 0;
        session = std::make_unique<TSession>(client);
        TSkinMessage::SetResponder([](TMessageKind, const QString&) { return mrOk; });
    }
    // Runs before the members are destroyed. The session goes first and the connections are closed
    // by name before db itself is freed.
    ~TBenchAccount()
    {
        TSkinMessage::SetResponder(nullptr);
        session.reset();
        CurrentAccount().Database = nullptr;
        module.reset();
        TQvDatabase::CloseConnections(db->UserConnection);
        TQvDatabase::CloseConnections(db->LogConnection);
        CurrentAccount().UserDir.clear();
    }
    TBenchAccount(const TBenchAccount&) = delete;
    TBenchAccount& operator=(const TBenchAccount&) = delete;
};
