/*
 * Turns numbers that were read in or handed over into a TReceiverLoad. The readers produce text or
 * lines, then LoadNumbers or LoadPairs drops repeats through TReceivers and builds one root node
 * per kept number. A read failure comes back with Replace false and one message in Errors, so the
 * caller keeps its current list.
 */
#include "services/sms/ReceiverLoad.h"

#include "core/tables/TableText.h"

#include <QFileInfo>

namespace sms {

namespace {

QString ReadError(const QString& error)
{
    // An empty error from a reader is replaced by a generic message.
    return error.isEmpty() ? QStringLiteral("读取文件失败.") : error;
}

// A file that was read but gave no number: said, rather than an empty list without a word.
QString NoNumbers(const QString& path)
{
    return QStringLiteral("文件中没有找到号码: ") + QFileInfo(path).fileName();
}

} // namespace

TReceiverLoad LoadNumbers(QStringList numbers)
{
    TReceiverLoad load;
    // Replace is true even when nothing was kept; callers such as ReadNumberFile add a message in
    // that case.
    load.Replace = true;
    load.Receivers.Assign(std::move(numbers));
    load.Nodes = NumberNodes(load.Receivers.Numbers());
    return load;
}

TReceiverLoad LoadPairs(const QList<TNumberContent>& rows)
{
    TReceiverLoad load;
    load.Replace = true;
    for (const TNumberContent& row : rows) {
        // Add refuses empty and repeated numbers, so a repeated number keeps the content of its
        // first row.
        if (!load.Receivers.Add(row.first))
            continue;
        QString content = row.second;
        content.replace(u'"', u'\'');
        load.Receivers.SetContent(row.first, content);
    }
    load.Nodes = NumberNodes(load.Receivers.Numbers());
    load.OneToOne = !load.Receivers.IsEmpty();
    return load;
}

TReceiverLoad ReadNumberFile(const QString& path, const tables::TLimits& limits)
{
    QString error;
    std::optional<QStringList> numbers = ReadNumberLines(path, &error, limits);
    if (!numbers)
        return TReceiverLoad{false, {ReadError(error)}, {}, {}, false};
    TReceiverLoad load = LoadNumbers(std::move(*numbers));
    if (load.Receivers.IsEmpty())
        load.Errors << NoNumbers(path);
    return load;
}

TReceiverLoad ReadFreeFiles(const QStringList& paths, const tables::TLimits& limits)
{
    QStringList errors;
    QString last, lastPath;
    bool any = false;
    for (const QString& path : paths) {
        QString error;
        // Cancellation is checked before each file. When it is set, the errors gathered so far are
        // dropped and only its own message is returned.
        if (tables::detail::Cancelled(limits, &error))
            return TReceiverLoad{false, {error}, {}, {}, false};
        std::optional<QString> text = ReadReceiverFile(path, &error, limits);
        if (!text) {
            errors << ReadError(error);
        } else if (text->size() > 10) {
            last = std::move(*text);
            lastPath = path;
            any = true;
        }
    }
    // When no file passed, the load is the default one: Replace false and only the errors.
    TReceiverLoad load = any ? LoadNumbers(NumbersInText(last)) : TReceiverLoad{};
    load.Errors = errors;
    if (any && load.Receivers.IsEmpty()) {
        load.Replace = false; // a file without a number leaves the list as it was
        load.Errors << NoNumbers(lastPath);
    }
    return load;
}

TReceiverLoad ScanText(const QString& text)
{
    return LoadNumbers(NumbersInText(text));
}

TReceiverLoad ReadOneToOneFile(const QString& path, const tables::TLimits& limits)
{
    QString error;
    const std::optional<QString> text = ReadReceiverFile(path, &error, limits);
    if (!text)
        return TReceiverLoad{false, {ReadError(error)}, {}, {}, false};
    return LoadPairs(OneToOneLines(*text));
}

} // namespace sms
