#pragma once
// The entry points of the file-transfer library as the rest of the program uses them, over
// one process-wide library object. Chat windows show transfers through a display (the
// transfer panels), which the program installs once at start-up; the library hears back
// from the host through the callback given at LoginTransServer.
//
// Every operation runs on the main thread. Failures come back as the library's fixed
// English texts in TTransResult.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace transfer {
class TTransLibrary;
class TTransProxy;
} // namespace transfer

// Host callback: name=value lines; the host may write "Result" back.
using TPeerLinkCallback = std::function<void(QStringList& lines)>;

struct TTransResult {
    bool ok = true;
    QString error; // the library's fixed English text on failure
};

// Where transfers are shown: one display area per chat, keyed by group id, or by the peer's
// id when the group id is empty. Implemented by the chat windows' transfer panels.
class TTransDisplay {
public:
    virtual ~TTransDisplay() = default;
    // Finds or makes the area of (groupId, ucid) in parent and lists the transfers it owns.
    virtual void RegisterArea(const QString& groupId, const QString& ucid, QObject* parent) = 0;
    // True when the area exists and its chat control is still alive.
    virtual bool HasArea(const QString& groupId, const QString& ucid) const = 0;
    virtual int ItemCount(const QString& groupId, const QString& ucid) const = 0;
    // Shows one transfer in its area (nothing without an area).
    virtual void AddTransferItem(const QString& groupId, const QString& ucid, transfer::TTransProxy& t) = 0;
    // Empty fileName: every item and the area itself; otherwise that file's item.
    virtual void CancelTask(const QString& groupId, const QString& ucid, const QString& fileName) = 0;
    virtual void AcceptAll(const QString& groupId, const QString& ucid, const QString& folder) = 0;
    // Every area shown in parent (a chat window's areas, whatever their keys): whether one
    // holds a transfer, and cancelling them all with their areas.
    virtual bool HasTasksIn(const QObject* parent) const = 0;
    virtual void CancelTasksIn(const QObject* parent) = 0;
    // Whether an area shown in parent holds a transfer that has not stopped (stopped: the
    // sender withdrew the offer, the receiver refused it, or it failed).
    virtual bool HasUnfinishedTasksIn(const QObject* parent) const = 0;
};
using TTransDisplayFactory = std::function<std::unique_ptr<TTransDisplay>(transfer::TTransLibrary&)>;

// Installed once by the program before the first chat window opens.
void SetTransDisplayFactory(TTransDisplayFactory factory);

// Keeps the program folder and the folder for received files (created when missing).
TTransResult InitTransModule(const QString& programDir, const QString& saveDir);
// The folder for received files of the library in use (created when missing); nothing
// without a library. The account's save folder once its settings are read or changed.
TTransResult SetTransSaveDir(const QString& saveDir);
// host:port pairs joined by ","; empty: the saved list (TransServer.dat).
TTransResult SetTransServerList(const QString& list);
TTransResult LoginTransServer(qint64 userId, const QString& userName, const QString& headerKey,
                              TPeerLinkCallback callback);
void RegisterTransArea(const QString& groupId, const QString& ucid, QObject* parent);
TTransResult SendTransFile(const QString& groupId, const QString& ucid, const QString& path);
bool HasTransTask(const QString& groupId, const QString& ucid);
void CancelTransTask(const QString& groupId, const QString& ucid, const QString& fileName);
void AcceptAllTransFiles(const QString& groupId, const QString& ucid, const QString& folder);
// The transfers of every area shown in parent (see TTransDisplay::HasTasksIn).
bool HasTransTasksIn(const QObject* parent);
void CancelTransTasksIn(const QObject* parent);
// Whether one of them has not stopped (see TTransDisplay::HasUnfinishedTasksIn).
bool HasUnfinishedTransTasksIn(const QObject* parent);
// Program end: frees the areas (their transfers send cancel notices), logs out of the file
// server, stops and joins the library's threads and writes TransServer.dat. Safe to call
// more than once; a later use (a new sign-in in the same process) makes a new library. It
// runs by itself when the application object is destroyed: the library never outlives it.
void ShutdownTransModule();

// What the library holds (for the main window and tests).
QString TransSaveDir();
QStringList TransServerList();
// The library object, made on first use while the application object lives (null without one).
transfer::TTransLibrary* TransLibrary();
