#pragma once
// Entry points of the file-transfer library used by the main window.
//
// The transfer engine itself (file-server signalling, direct and relayed data links,
// transfer panels) is not part of this build yet: the entry points keep their settings
// and answer honestly that no transfer is running; LoginTransServer only checks and
// keeps its settings.
#include <QString>
#include <QStringList>
#include <functional>

// Host callback: name=value lines; the host may write "Result" back.
using TPeerLinkCallback = std::function<void(QStringList& lines)>;

struct TTransResult {
    bool ok = true;
    QString error; // the library's fixed English text on failure
};

// Keeps the program folder and the folder for received files (created when missing).
TTransResult InitTransModule(const QString& programDir, const QString& saveDir);
// host:port pairs joined by ","; empty keeps the saved list.
TTransResult SetTransServerList(const QString& list);
TTransResult LoginTransServer(qint64 userId, const QString& userName, const QString& headerKey,
                              TPeerLinkCallback callback);
bool HasTransTask(const QString& areaKey, qint64 peerId);
void CancelTransTask(const QString& areaKey, qint64 peerId, const QString& fileName);
void AcceptAllTransFiles(const QString& areaKey);

// What the library holds (for the main window and tests).
QString TransSaveDir();
QStringList TransServerList();
