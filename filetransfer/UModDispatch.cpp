/*
 * Backs the module's free functions with one static state record holding the library, the display
 * made by the installed factory, and two flags that stop re-creation during shutdown or after the
 * application object has gone. Entry points that need the library go through library(), which may
 * create it together with the display. The query and cancel functions only look at the state as it
 * stands. Transfers the library starts on its own reach the display through OnTransferCreated.
 * ShutdownTransModule resets the display before the library and is also registered as a Qt post
 * routine.
 */
#include "filetransfer/UModDispatch.h"

#include "filetransfer/TransLibrary.h"

#include <QCoreApplication>
#include <QDir>

using transfer::TTransLibrary;
using transfer::TTransProxy;

namespace {

struct TransState {
    TTransDisplayFactory factory;
    std::unique_ptr<TTransLibrary> library;
    std::unique_ptr<TTransDisplay> display;
    bool stopping = false;         // inside ShutdownTransModule: nothing is made meanwhile
    bool applicationEnded = false; // the application object is being destroyed
};

TransState& state()
{
    static TransState s;
    return s;
}

void endWithApplication()
{
    // Set before shutting down, so a later library() call from code running after the application
    // object never makes a new library.
    state().applicationEnded = true;
    ShutdownTransModule();
}

TTransLibrary* library(const QString& programDir = {})
{
    TransState& s = state();
    // The library's sockets, timers and threads belong to the application's event loop, and
    // what its logout uses (thread-local caches, the log, the clock) is gone once static
    // objects are destroyed: it is made only while an application object lives, and ends
    // before that object goes, also in a process whose owner did not shut it down.
    if (!s.library && !s.stopping && !s.applicationEnded && QCoreApplication::instance()) {
        // Removing first keeps the routine registered only once, even when the library is made
        // again after a ShutdownTransModule in the same process.
        qRemovePostRoutine(endWithApplication);
        qAddPostRoutine(endWithApplication);
        transfer::TTransLibraryOptions options;
        options.programDir = programDir;
        s.library = std::make_unique<TTransLibrary>(options);
        // Reads state() when called instead of holding s. A transfer created while no display
        // exists is not shown anywhere.
        s.library->OnTransferCreated = [](TTransProxy& t) {
            if (state().display)
                state().display->AddTransferItem(t.Peer().GroupID, t.Peer().UCID, t);
        };
        // Without a factory the display stays null, and SetTransDisplayFactory builds it later
        // against this library.
        if (s.factory)
            s.display = s.factory(*s.library);
    }
    return s.library.get();
}

TTransDisplay* display()
{
    // Called for its side effect: it makes the library, and the display with it, when they can be
    // made.
    library();
    return state().display.get();
}

TTransResult result(const QString& error)
{
    // An empty error text means success. Any other text becomes {false, text}.
    return error.isEmpty() ? TTransResult{} : TTransResult{false, error};
}

} // namespace

void SetTransDisplayFactory(TTransDisplayFactory factory)
{
    TransState& s = state();
    s.factory = std::move(factory);
    // Builds a display only for an existing library that has none yet. A factory set before the
    // library exists is used by library() instead.
    if (s.library && !s.display && s.factory)
        s.display = s.factory(*s.library);
}

TTransResult InitTransModule(const QString& programDir, const QString& saveDir)
{
    TTransLibrary* lib = library(programDir);
    // lib is null without an application object, during shutdown or after the application ended.
    // The same fixed text is returned for each cause.
    if (!lib)
        return {false, QStringLiteral("cannot create saved directory!")};
    return result(lib->InitTransModule(saveDir));
}

TTransResult SetTransSaveDir(const QString& saveDir)
{
    TransState& s = state();
    // Unlike InitTransModule, this never creates the library, and an empty folder returns success
    // without doing anything.
    if (!s.library || saveDir.isEmpty())
        return {};
    return result(s.library->InitTransModule(saveDir));
}

TTransResult SetTransServerList(const QString& list)
{
    TTransLibrary* lib = library();
    if (!lib)
        return {false, QStringLiteral("invalid server config file!")};
    return result(lib->SetTransServerList(list));
}

TTransResult LoginTransServer(qint64 userId, const QString& userName, const QString& headerKey,
                              TPeerLinkCallback callback)
{
    TTransLibrary* lib = library();
    if (!lib)
        return {false, QStringLiteral("Server List is null")};
    return result(lib->LoginTransServer(QString::number(userId), userName, headerKey, std::move(callback)));
}

void RegisterTransArea(const QString& groupId, const QString& ucid, QObject* parent)
{
    if (TTransDisplay* d = display())
        d->RegisterArea(groupId, ucid, parent);
}

TTransResult SendTransFile(const QString& groupId, const QString& ucid, const QString& path)
{
    TTransDisplay* d = display();
    // The area is checked before SendFile, so no transfer is started that has nowhere to be shown.
    if (!d || !d->HasArea(groupId, ucid))
        return {false, QStringLiteral("Cann't get display area!")};
    // A display exists only while the library does: it is made from the library and reset before
    // it. So this pointer is non-null here.
    TTransProxy* t = state().library->SendFile(groupId, ucid, path);
    if (!t)
        return {false, QStringLiteral("Cann't get display area!")};
    d->AddTransferItem(groupId, ucid, *t);
    return {};
}

bool HasTransTask(const QString& groupId, const QString& ucid)
{
    TransState& s = state();
    return s.display && s.display->HasArea(groupId, ucid) && s.display->ItemCount(groupId, ucid) > 0;
}

void CancelTransTask(const QString& groupId, const QString& ucid, const QString& fileName)
{
    if (state().display)
        state().display->CancelTask(groupId, ucid, fileName);
}

void AcceptAllTransFiles(const QString& groupId, const QString& ucid, const QString& folder)
{
    if (state().display && !folder.isEmpty())
        state().display->AcceptAll(groupId, ucid, folder);
}

bool HasTransTasksIn(const QObject* parent)
{
    TransState& s = state();
    return s.display && parent && s.display->HasTasksIn(parent);
}

bool HasUnfinishedTransTasksIn(const QObject* parent)
{
    TransState& s = state();
    return s.display && parent && s.display->HasUnfinishedTasksIn(parent);
}

void CancelTransTasksIn(const QObject* parent)
{
    if (state().display && parent)
        state().display->CancelTasksIn(parent);
}

void ShutdownTransModule()
{
    TransState& s = state();
    // Re-entry guard: a display or library destructor that reaches this function again returns at
    // once.
    if (s.stopping)
        return;
    s.stopping = true;
    s.display.reset(); // the areas free their transfers first
    s.library.reset(); // logout, threads stopped and joined, TransServer.dat
    // Cleared so a later call can make a fresh library. applicationEnded still prevents that once
    // the application object is going.
    s.stopping = false;
}

QString TransSaveDir()
{
    TTransLibrary* lib = library();
    return lib ? lib->Param().ReceiveDir() : QString();
}

QStringList TransServerList()
{
    QStringList list;
    if (TTransLibrary* lib = library())
        for (const auto& server : lib->Udp().ServerList())
            list << server.Addr + u':' + QString::number(server.UDPPort);
    return list;
}

transfer::TTransLibrary* TransLibrary()
{
    // May return null, as for library() above.
    return library();
}
