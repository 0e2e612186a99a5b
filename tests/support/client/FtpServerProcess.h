#pragma once
// The test FTP server (tests/support/ftp_server.py over python3-pyftpdlib) as a child
// process on a free port of 127.0.0.1, serving a temporary folder to one account.
#include "platform/IniFile.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

namespace clienttest {

class FtpServerProcess {
public:
    static constexpr const char* User = "offline";
    static constexpr const char* Password = "offline-pass";

    ~FtpServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    // False with a reason in error; missingModule is set when python3-pyftpdlib is absent.
    // uploadLimit: bytes a second an upload may take (0: no limit).
    bool Start(const QString& script, QString* error, bool* missingModule = nullptr, int uploadLimit = 0)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TAVIMO_FTP_PASSWORD"), QString::fromLatin1(Password));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {script, QStringLiteral("--root"), m_root.path(), QStringLiteral("--user"),
                         QString::fromLatin1(User), QStringLiteral("--upload-limit"),
                         QString::number(uploadLimit)});
        if (!m_process.waitForStarted(30000)) {
            *error = QStringLiteral("python3 did not start");
            return false;
        }
        QByteArray line;
        while (!line.contains('\n') && m_process.waitForReadyRead(30000))
            line += m_process.readAllStandardOutput();
        if (line.startsWith("missing")) {
            if (missingModule)
                *missingModule = true;
            *error = QString::fromUtf8(line.trimmed());
            return false;
        }
        if (!line.startsWith("port ")) {
            *error = QStringLiteral("no port from the FTP server: ") + QString::fromUtf8(line) +
                     QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        m_port = line.mid(5).trimmed().toInt();
        return m_port > 0;
    }
    int Port() const { return m_port; }
    // Points the offline-file store of the client's settings file at this server.
    void UseFor(const QString& settingsFile) const { UseFor(settingsFile, m_port); }
    static void UseFor(const QString& settingsFile, int port)
    {
        TIniFile ini(settingsFile);
        ini.WriteString("OfflineFile", "Host", "127.0.0.1");
        ini.WriteInteger("OfflineFile", "Port", port);
        ini.WriteString("OfflineFile", "User", User);
        ini.WriteString("OfflineFile", "Password", Password);
    }
    QString Root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = 0;
};

} // namespace clienttest
