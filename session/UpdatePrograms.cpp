/*
 * Starts helper programs found in the main program's folder as detached processes, with that
 * folder as their working directory. A file that is missing or not executable is logged, and the
 * call returns false.
 */
#include "session/UpdatePrograms.h"

#include "core/GlobalParameter.h"
#include "core/WriteLog.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>
#include <QProcess>

namespace {

bool startBeside(const QString& name, const QStringList& arguments)
{
    const QString path = programfolder::Resolve(AppPaths().ProgramDir + name);
    // The check runs before starting, so that a failure leaves a log line naming the path that was
    // tried.
    if (!QFileInfo(path).isExecutable()) {
        AppLog().Add(name + QStringLiteral(" not found: ") + path);
        return false;
    }
    return QProcess::startDetached(path, arguments, AppPaths().ProgramDir);
}

} // namespace

bool StartUpdateProgram(const QString& listAddress)
{
    return startBeside(QStringLiteral("update"), {listAddress});
}

bool StartAddinProgram()
{
    return startBeside(QStringLiteral("addin"), {});
}
