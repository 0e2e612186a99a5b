#include "core/tables/TableText.h"

#include "platform/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace tables::detail {

QString NumberText(double value)
{
    if (!std::isfinite(value))
        return {};
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString DateText(double serialDays, bool from1904)
{
    if (!std::isfinite(serialDays) || serialDays < 0 || serialDays > 2958465.0)
        return NumberText(serialDays);
    const QDate base = from1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const double whole = std::floor(serialDays);
    const QDate date = base.addDays(static_cast<qint64>(whole));
    const qint64 seconds = std::llround((serialDays - whole) * 86400.0);
    if (seconds == 0)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds >= 86400)
        return date.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime(0, 0).addSecs(int(seconds));
    if (whole == 0 && !from1904)
        return time.toString(QStringLiteral("hh:mm:ss"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + time.toString(QStringLiteral("hh:mm:ss"));
}

QString DecodeGuess(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringDecoder::Utf16LE);
        return d(bytes.mid(2));
    }
    if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringDecoder::Utf16BE);
        return d(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return gbk::decode(bytes);
}

QStringList UniqueColumns(const QStringList& names)
{
    QStringList out;
    QSet<QString> seen;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString name = names[i].trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(i + 1);
        QString unique = name;
        for (int n = 2; seen.contains(unique.toLower()); ++n)
            unique = QStringLiteral("%1_%2").arg(name).arg(n);
        seen.insert(unique.toLower());
        out << unique;
    }
    return out;
}

void Normalize(TTable& table, const TLimits& limits)
{
    const qsizetype n = table.columns.size();
    for (QStringList& row : table.rows) {
        if (row.size() > n)
            row.resize(n);
        while (row.size() < n)
            row << QString();
        for (QString& cell : row)
            if (cell.size() > limits.maxCellChars)
                cell.truncate(limits.maxCellChars);
    }
}

std::optional<QByteArray> ReadBounded(const QString& path, const TLimits& limits, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("cannot open %1").arg(QFileInfo(path).fileName()));
        return std::nullopt;
    }
    if (file.size() > limits.maxFileBytes) {
        SetError(error, QStringLiteral("%1 is larger than %2 bytes")
                            .arg(QFileInfo(path).fileName())
                            .arg(limits.maxFileBytes));
        return std::nullopt;
    }
    // Reading asks for what the file holds (plus one byte to see it grew), never the bound
    // itself: QIODevice::read reserves the whole size asked for.
    QByteArray bytes = file.read(std::min(file.size(), limits.maxFileBytes) + 1);
    if (bytes.size() > limits.maxFileBytes) {
        SetError(error, QStringLiteral("file too large"));
        return std::nullopt;
    }
    return bytes;
}

QStringList FolderFiles(const QString& path, const QStringList& exts)
{
    const QDir dir = QFileInfo(path).absoluteDir();
    QStringList out;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : entries)
        if (exts.contains(info.suffix().toLower()))
            out << info.fileName();
    return out;
}

QString FindName(const QStringList& list, const QString& name)
{
    for (const QString& entry : list)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace tables::detail
