#pragma once
// A program folder of the test's own: Enter points the program at it (TAVIMO_HOME) and
// makes its folders; when it goes the program forgets it and leaves it as the current
// folder. Fixtures inherit it (first, so that it outlives what they hold) or hold it.
#include "core/GlobalParameter.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace clienttest {

// The folder of the built programs and the files shipped beside them: bin/ beside the tests/
// folder that holds this test program. Found at run time, so that the compiled tests hold no
// path of one build tree.
inline QString BinDir()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
}

// Points one of the program's folders elsewhere (a test that needs a folder of its own).
inline void SetAppPath(QString TAppPaths::*folder, const QString& value)
{
    TAppPaths paths = AppPaths();
    paths.*folder = value;
    SetAppPaths(paths);
}

struct TProgramFolder {
    QTemporaryDir home;

    TProgramFolder() = default;
    TProgramFolder(const TProgramFolder&) = delete;
    TProgramFolder& operator=(const TProgramFolder&) = delete;
    ~TProgramFolder()
    {
        qunsetenv("TAVIMO_HOME");
        QDir::setCurrent(QDir::tempPath());
    }

    bool Enter()
    {
        if (!home.isValid())
            return false;
        qputenv("TAVIMO_HOME", home.path().toUtf8());
        return InitAppFolders();
    }
};

} // namespace clienttest
