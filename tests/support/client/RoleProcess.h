#pragma once
// One person of a test with several signed-in people: this test program started again as a
// child process that runs only the case of its role (a --gtest_filter), told what to do by
// environment variables, its output and errors read as one stream.
#include "tests/support/client/ClientTestUtil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace clienttest {

// The variables a role reads: name, value.
using TRoleEnvironment = std::initializer_list<std::pair<const char*, QString>>;

// Starts this program running only the case filter (e.g. "VoteSessionRole.Run") with the
// variables added to this process's environment.
inline std::unique_ptr<QProcess> StartRole(const char* filter, TRoleEnvironment environment)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment)
        env.insert(QString::fromLatin1(name), value);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=") + QLatin1String(filter)});
    return process;
}

// Reads what the role wrote into output until ready() holds or the role ended; false when
// neither happened within the time.
template <typename Ready> bool ReadRoleUntil(QProcess& role, QByteArray& output, Ready ready, int timeoutMs)
{
    return WaitFor(
        [&] {
            output += role.readAll();
            return ready() || role.state() == QProcess::NotRunning;
        },
        timeoutMs);
}

// Waits until ready() holds or one of the roles has ended, and tells whether ready() holds. A
// role is this whole program started again, which on a machine busy with many test programs
// may take tens of seconds to start and sign in: the wait follows the roles rather than a
// clock (the test's own time limit ends a role that hangs).
inline bool WaitWhileRolesRun(const std::vector<std::unique_ptr<QProcess>>& roles,
                              const std::function<bool()>& ready)
{
    WaitFor(
        [&] {
            return ready() ||
                   std::any_of(roles.begin(), roles.end(), [](const std::unique_ptr<QProcess>& role) {
                       return !role || role->state() == QProcess::NotRunning;
                   });
        },
        std::numeric_limits<int>::max());
    return ready();
}

// Waits for the role to end; false when it still runs after the time.
inline bool WaitForRoleEnd(QProcess& role, int timeoutMs)
{
    return WaitFor([&] { return role.state() == QProcess::NotRunning; }, timeoutMs);
}

// The same, keeping what the role wrote in output (for a failure's message).
inline bool WaitForRoleEnd(QProcess& role, QByteArray& output, int timeoutMs)
{
    const bool ended = WaitFor(
        [&] {
            output += role.readAll();
            return role.state() == QProcess::NotRunning;
        },
        timeoutMs);
    output += role.readAll();
    return ended;
}

} // namespace clienttest
