#pragma once
// Shared pieces of the update program's tests: the test web server process, a
// temporary installation, the client stand-in and small file helpers.
#include "tests/support/client/ClientTestUtil.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

namespace updatetest {

// Waits for a condition while the event loop runs.
inline bool waitFor(const std::function<bool()>& done, int ms = 30000)
{
    return clienttest::WaitFor(done, ms);
}

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One entry of a test archive: its name, its Unix mode and what it unpacks to.
struct ZipEntry {
    QString name;
    int mode = 0644;
    QByteArray data;
};

// Writes a ZIP of deflated entries in this process (a helper program to start would take
// seconds on a busy machine). With lie, every entry claims to unpack to 10 bytes.
inline bool writeZip(const QString& path, const QList<ZipEntry>& entries, bool lie = false)
{
    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    for (const ZipEntry& e : entries) {
        zip_source_t* source = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
        const zip_int64_t at =
            source ? zip_file_add(z, e.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (at < 0 || zip_set_file_compression(z, zip_uint64_t(at), ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_external_attributes(z, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(e.mode) << 16) != 0) {
            if (at < 0 && source)
                zip_source_free(source);
            zip_discard(z);
            return false;
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    if (!lie)
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = file.readAll();
    // The uncompressed size of the local headers and of the central directory's entries.
    for (const auto& [signature, offset] :
         {std::pair{QByteArrayLiteral("PK\x03\x04"), 22}, std::pair{QByteArrayLiteral("PK\x01\x02"), 24}}) {
        for (qsizetype k = bytes.indexOf(signature); k >= 0; k = bytes.indexOf(signature, k + 4)) {
            const char ten[4] = {10, 0, 0, 0};
            bytes.replace(k + offset, 4, ten, 4);
        }
    }
    return file.seek(0) && file.write(bytes) == bytes.size();
}

// The test web server serving a folder.
class HttpServer {
public:
    static constexpr int StartMs = 30000;
    explicit HttpServer(const QString& root)
    {
        // The server prints its port once it listens; on a busy machine Python takes seconds
        // to get there, so the deadline is generous (a ready server ends the wait at once).
        m_process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(UPDATE_HTTP_SERVER), root});
        if (!m_process.waitForStarted(StartMs))
            return;
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine() && t.elapsed() < StartMs && m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(200);
        if (m_process.canReadLine())
            m_port = m_process.readLine().trimmed().toInt();
    }
    ~HttpServer()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    int port() const { return m_port; }
    QString url(const QString& path = {}) const
    {
        return QStringLiteral("http://127.0.0.1:%1/").arg(m_port) + path;
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// A temporary installation that is the program folder and the current folder.
class Installation {
public:
    Installation()
    {
        qputenv("TAVIMO_HOME", m_dir.path().toUtf8());
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    ~Installation()
    {
        QDir::setCurrent(m_oldCurrent);
        qunsetenv("TAVIMO_HOME");
    }
    QString path(const QString& rel = {}) const { return m_dir.path() + u'/' + rel; }

private:
    QTemporaryDir m_dir;
    QString m_oldCurrent;
};

inline QString standinProgram()
{
    return QStringLiteral(TAVIMO_STANDIN);
}

// Lines the client stand-in wrote to its log in the installation.
inline QStringList standinLog(const Installation& home)
{
    return QString::fromUtf8(readFile(home.path(QStringLiteral("standin.log"))))
        .split(u'\n', Qt::SkipEmptyParts);
}

} // namespace updatetest
