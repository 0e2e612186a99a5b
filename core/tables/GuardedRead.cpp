/*
 * Runs a read callback and turns any exception it throws into false, a logged detail and one of
 * two fixed reasons for the user, with running out of memory getting its own reason.
 */
#include "core/tables/GuardedRead.h"

#include "core/WriteLog.h"

#include <exception>
#include <new>

namespace tables {

QString OutOfMemoryText()
{
    return QStringLiteral("内存不足, 无法读取文件.");
}

QString ReadFailedText()
{
    return QStringLiteral("读取文件失败.");
}

bool GuardedRead(const std::function<bool()>& read, QString* error)
{
    QString reason;
    try {
        return read();
    } catch (const std::bad_alloc&) {
        AppLog().Add(QStringLiteral("读取文件时内存不足"));
        reason = OutOfMemoryText();
    } catch (const std::exception& e) {
        AppLog().Add(QStringLiteral("读取文件时出错: %1").arg(QString::fromLocal8Bit(e.what())));
        reason = ReadFailedText();
    } catch (...) {
        AppLog().Add(QStringLiteral("读取文件时出错"));
        reason = ReadFailedText();
    }
    // A null error still gets the log entry.
    if (error)
        *error = reason;
    return false;
}

} // namespace tables
