// Stands in for the client in the update tests: holds the client lock of the
// installation (TAVIMO_HOME), logs "started <pid>" and "quit" to standin.log there,
// and leaves with exit code 4 when asked to quit.
#include "platform/ClientLock.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

namespace {
void logLine(const QByteArray& line)
{
    QFile f(programfolder::Path() + QStringLiteral("standin.log"));
    if (f.open(QIODevice::Append))
        f.write(line + '\n');
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDir::setCurrent(programfolder::Path()); // the client works in its program folder
    TClientQuitListener listener;
    if (!listener.Start(programfolder::Path(), [] {
            logLine("quit");
            std::_Exit(4);
        }))
        return 2;
    logLine("started " + QByteArray::number(static_cast<qint64>(::getpid())));
    return QCoreApplication::exec();
}
