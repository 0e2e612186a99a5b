#include "core/WriteLog.h"

#include "platform/Clock.h"
#include "platform/Gbk.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString TWriteLog::LogNameFor(const QString& programPath)
{
    const QFileInfo info(programPath);
    QString base = info.path() + u'/' + info.completeBaseName();
    if (info.suffix().isEmpty())
        base = info.path() + u'/' + info.fileName();
    return base + QStringLiteral(".logod");
}

TWriteLog::TWriteLog()
    : m_path(
          LogNameFor(programfolder::Path() + QFileInfo(QCoreApplication::applicationFilePath()).fileName()))
{
}

TWriteLog::TWriteLog(QString path) : m_path(std::move(path)) {}

void TWriteLog::Add(const QString& text)
{
    const QString line = AppClock().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                         QStringLiteral("\t ") + text + QStringLiteral("\r\n");
    const QByteArray bytes = gbk::encode(line);
    QMutexLocker lock(&m_lock);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadWrite))
        return; // a log that cannot be opened drops the line
    if (file.size() > MaxSize)
        file.resize(0);
    file.seek(file.size());
    file.write(bytes);
}

TWriteLog& AppLog()
{
    static TWriteLog log;
    return log;
}
