#pragma once
// A private X server for one test (Xvfb, its display number chosen by the server itself
// through -displayfd), named in $DISPLAY while it lives. start() is false without Xvfb.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

struct PrivateDisplay {
    static constexpr int StartMs = 30000;
    QProcess xvfb;
    QByteArray saved = qgetenv("DISPLAY");
    QString name;
    QString screen = QStringLiteral("640x480x24"); // width x height x depth of the one screen

    bool start()
    {
        const QString program = QStandardPaths::findExecutable("Xvfb");
        if (program.isEmpty())
            return false;
        xvfb.start(program, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen});
        // Generous deadlines: on a busy machine Xvfb takes seconds to come up; a ready
        // server ends the wait at once.
        if (!xvfb.waitForStarted(StartMs))
            return false;
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (!out.contains('\n') && t.elapsed() < StartMs) {
            xvfb.waitForReadyRead(100);
            out += xvfb.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return false;
        name = u':' + QString::fromLatin1(out.trimmed());
        qputenv("DISPLAY", name.toLatin1());
        return true;
    }
    ~PrivateDisplay()
    {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
        if (saved.isEmpty())
            qunsetenv("DISPLAY");
        else
            qputenv("DISPLAY", saved);
    }
};
