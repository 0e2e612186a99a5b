#include "filetransfer/UModDispatch.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct TransState {
    QString programDir;
    QString saveDir;
    QStringList servers;
    qint64 userId = 0;
    QString userName;
};

TransState& state()
{
    static TransState s;
    return s;
}

} // namespace

TTransResult InitTransModule(const QString& programDir, const QString& saveDir)
{
    QString folder = QDir::fromNativeSeparators(saveDir);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return {false, QStringLiteral("cannot create saved directory!")};
    state().programDir = programDir;
    state().saveDir = folder;
    return {};
}

TTransResult SetTransServerList(const QString& list)
{
    QStringList servers;
    for (const QString& item : list.split(u',', Qt::SkipEmptyParts))
        if (item.contains(u':'))
            servers << item.trimmed();
    if (servers.isEmpty()) {
        if (state().servers.isEmpty())
            return {false, QStringLiteral("invalid server config file!")};
        return {};
    }
    state().servers = servers;
    return {};
}

TTransResult LoginTransServer(qint64 userId, const QString& userName, const QString& /*headerKey*/,
                              TPeerLinkCallback /*callback*/)
{
    if (state().servers.isEmpty())
        return {false, QStringLiteral("Server List is null")};
    state().userId = userId;
    state().userName = userName;
    return {};
}

bool HasTransTask(const QString&, qint64)
{
    return false;
}

void CancelTransTask(const QString&, qint64, const QString&) {}

void AcceptAllTransFiles(const QString&) {}

QString TransSaveDir()
{
    return state().saveDir;
}

QStringList TransServerList()
{
    return state().servers;
}
