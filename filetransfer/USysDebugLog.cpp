/*
 * Appends timestamped lines, encoded with gbk::encode, to a file under a mutex that also guards
 * the path, so writes and path changes from different threads never interleave. An empty path
 * turns logging off.
 */
#include "filetransfer/USysDebugLog.h"

#include "platform/Clock.h"
#include "platform/Gbk.h"

#include <QFile>
#include <QLocale>

namespace transfer {

namespace {
constexpr qint64 kMaxLogSize = 1048576;
}

TSysDebugLog::TSysDebugLog(QString path) : m_path(std::move(path)) {}

void TSysDebugLog::SetPath(const QString& path)
{
    QMutexLocker lock(&m_lock);
    m_path = path;
}

QString TSysDebugLog::Path() const
{
    QMutexLocker lock(&m_lock);
    return m_path;
}

void TSysDebugLog::WriteDebugLog(const QString& text)
{
    QMutexLocker lock(&m_lock);
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    // The size is checked before opening. For example, a 1.2 MB file is cut to zero and the new
    // line starts it afresh.
    if (file.exists() && file.size() > kMaxLogSize)
        file.resize(0);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QString stamp = AppClock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    file.write(gbk::encode(stamp + QStringLiteral("\t ") + text + QStringLiteral("\r\n")));
}

} // namespace transfer
