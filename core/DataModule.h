#pragma once
// The data module: every object the program's windows share, created once on the main
// thread before the first window and freed after the last one.
#include "core/Account.h"
#include "core/RemainSchedule.h"
#include "platform/Skin.h"
#include "platform/WindowRegistry.h"

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

class TQvClient;
class TQvDatabase;
class TSeverInfo;

class TDataModule1 {
public:
    // The skin every window is drawn with.
    static QString SkinFilePath();
    static constexpr const char* MissingSkinText = "改程序需要安装执行";

    // The peer listener of the session takes the first free port of the range.
    explicit TDataModule1(quint16 firstListenPort = 9051, quint16 lastListenPort = 9100);
    ~TDataModule1();
    TDataModule1(const TDataModule1&) = delete;
    TDataModule1& operator=(const TDataModule1&) = delete;

    // Creates the shared objects and loads the skin. Returns false when the program
    // must not come up (the skin file is missing or unreadable); the user has then
    // been told why.
    bool DataModuleCreate();
    // Frees everything: the open chat windows are closed first, so that no window
    // outlives the session and database it uses.
    void DataModuleDestroy();

    TSkinData spSkinData1;

    std::unique_ptr<TQvClient> Client;
    std::unique_ptr<TSeverInfo> Servers;
    std::unique_ptr<TQvDatabase> Database;

    // key = reminder number; the list owns its records
    std::vector<std::pair<QString, std::unique_ptr<TRemainSchedule>>> TodayReminders;
    QStringList SendTaskResults;
    QStringList SendTaskIdLists;
    QFont ChatFont;
    THandleList TalkWindowHandles;
    TWindowRegistry OpenWindows;

private:
    bool loadSkin();
    bool m_created = false;
    quint16 m_firstListenPort;
    quint16 m_lastListenPort;
};

// The account (core/Account.h) reaches the one data module of the running program and the
// shared objects it owns: Data, Client, Servers and Database.
