#pragma once
// What the fuzz programs share: a Qt application made once (offscreen, so widgets work
// without a display), a private program folder, and a file written from the input.
#include "core/GlobalParameter.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace fuzzsupport {

// The application and a private TAVIMO_HOME, made on first use and kept for the run.
inline void InitApp()
{
    static QTemporaryDir* home = nullptr;
    if (home)
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    home = new QTemporaryDir();
    // libFuzzer ends the run with exit(): the folder goes with it.
    std::atexit([] { delete home; });
    qputenv("TAVIMO_HOME", home->path().toUtf8());
    InitAppFolders();
}

// The private program folder (fuzz inputs are written there, never in the current folder,
// which holds libFuzzer's corpus paths).
inline QString Home()
{
    return qEnvironmentVariable("TAVIMO_HOME");
}

inline QByteArray Bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Writes the input to a file of the program folder and returns its path.
inline QString WriteFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(Home()).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return path;
}

} // namespace fuzzsupport
