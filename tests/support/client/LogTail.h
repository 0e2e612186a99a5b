#pragma once
// The program log as a test reads it: a private log file per test process, and the lines
// it gained since a mark.
#include "core/WriteLog.h"
#include "platform/Gbk.h"

#include <QFile>
#include <QTemporaryDir>

namespace clienttest {

// ctest runs the test cases of a program as parallel processes; each gets a log file of its
// own, so that no process overwrites the lines another one checks. It takes effect before the
// process's first log line: a test file that logs before it makes a TLogTail calls it during
// static initialisation.
inline bool UsePrivateLog()
{
    static QTemporaryDir dir;
    static const bool once = [] {
        qputenv("TAVIMO_HOME", dir.path().toUtf8());
        return true;
    }();
    return once;
}

// The lines the program log gained since the object was made (TLogTail{0}: the whole log).
struct TLogTail {
    qint64 start = (UsePrivateLog(), AppLog().Flush(), QFile(AppLog().FileName()).size());
    QString text() const
    {
        AppLog().Flush();
        QFile f(AppLog().FileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        f.seek(start);
        return gbk::decode(f.readAll());
    }
};

} // namespace clienttest
