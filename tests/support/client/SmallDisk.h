#pragma once
// A small private disk for one test: a tmpfs of the given size mounted on a temporary
// folder (the tests run as root), unmounted at the end. Fill() takes up all its free
// space, so that the next write fails with "No space left on device".
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes)
    {
        m_mounted =
            m_dir.isValid() && QProcess::execute(QStringLiteral("mount"),
                                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                  QStringLiteral("-o"), QStringLiteral("size=%1").arg(bytes),
                                                  QStringLiteral("tmpfs"), m_dir.path()}) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // False when the disk could not be mounted (not root): the test skips.
    bool mounted() const { return m_mounted; }
    QString path(const QString& rel = {}) const { return m_dir.path() + u'/' + rel; }

    // Writes a filler file until the disk is full.
    void fill()
    {
        QFile filler(path(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size()) {
        }
        const QByteArray byte(1, 'f');
        while (filler.write(byte) == 1) {
        }
    }
    // Frees the filler's space again.
    void empty() { QFile::remove(path(QStringLiteral(".filler"))); }
    // Frees that many bytes of the filler's space (after fill: about that much room is left).
    void free(qint64 bytes)
    {
        QFile filler(path(QStringLiteral(".filler")));
        filler.resize(qMax<qint64>(0, filler.size() - bytes));
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
