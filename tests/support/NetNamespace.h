#pragma once
// A private network namespace for tests of direct links between clients (which refuse
// loopback addresses). Enter moves the calling thread - and every thread and process it
// starts afterwards - into a new, empty namespace with lo up and a veth pair whose one
// end holds the given 10.77.x.y addresses (a /16); other addresses of that subnet get no
// answer at all (a silent peer: a connect to one runs into its time-out). Leave returns the thread to its
// first namespace; the private one vanishes when its last thread and socket are gone. No real network is
// touched. Needs root (CAP_SYS_ADMIN); Enter reports why it could not.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

class TNetNamespace {
public:
    bool Enter(const QStringList& addresses, QString* error)
    {
        m_original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (m_original < 0) {
            *error = QStringLiteral("no /proc/thread-self/ns/net");
            return false;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            *error = QStringLiteral("unshare(CLONE_NEWNET): ") + QString::fromLocal8Bit(std::strerror(errno));
            ::close(m_original);
            m_original = -1;
            return false;
        }
        if (!Ip({"link", "set", "lo", "up"}, error) ||
            !Ip({"link", "add", "tv77", "type", "veth", "peer", "name", "tv78"}, error))
            return false;
        for (const QString& a : addresses)
            if (!Ip({"addr", "add", a + QStringLiteral("/16"), "dev", "tv77"}, error))
                return false;
        return Ip({"link", "set", "tv77", "up"}, error) && Ip({"link", "set", "tv78", "up"}, error);
    }
    void Leave()
    {
        if (m_original >= 0) {
            ::setns(m_original, CLONE_NEWNET);
            ::close(m_original);
            m_original = -1;
        }
    }
    ~TNetNamespace() { Leave(); }

private:
    static bool Ip(const QStringList& args, QString* error)
    {
        QProcess p;
        p.start(QStringLiteral("ip"), args);
        if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *error = QStringLiteral("ip ") + args.join(u' ') + QStringLiteral(": ") +
                     QString::fromLocal8Bit(p.readAllStandardError()).trimmed() + u' ' + p.errorString();
            return false;
        }
        return true;
    }

    int m_original = -1;
};
