#pragma once
// Each test process logs into its own folder, so that parallel tests never read each
// other's lines; LogMark/LogSince give the lines a test wrote.
#include "core/WriteLog.h"
#include "platform/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace threadtest {

inline QTemporaryDir& LogHome()
{
    static QTemporaryDir dir;
    return dir;
}

// Set before the first log line of the process (static initialisation of the test file).
inline bool UsePrivateLogFolder()
{
    qputenv("TAVIMO_HOME", LogHome().path().toUtf8());
    return true;
}

inline qint64 LogMark()
{
    AppLog(); // make sure the log object exists with the private folder
    return QFile(AppLog().FileName()).size();
}

inline QString LogSince(qint64 mark)
{
    QFile f(AppLog().FileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    f.seek(mark);
    return gbk::decode(f.readAll());
}

} // namespace threadtest
