/*
 * Splits a mass-send answer by position: ten digits of action id, three characters of kind, then
 * an XML part whose two lists are cut into successful numbers and number:code failures.
 */
#include "session/commands/SendResult.h"

#include "session/commands/BodyFields.h"

namespace command {

namespace {

bool AllDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

std::optional<TSendResult> DecodeSendResult(const QString& text)
{
    if (text.size() < 10 || !AllDigits(QStringView(text).left(10)))
        return std::nullopt;
    TSendResult result;
    result.ActionId = text.left(10).toLongLong();
    result.Kind = text.mid(10, 3).toInt(); // 0 when it is not a number
    const QString xml = text.mid(13);
    // The list text is cut at MaxSendListChars before it is split, so its last number may end
    // short.
    result.SuccessText = body::Text(xml, "成功列表").left(MaxSendListChars);
    for (const QString& number : result.SuccessText.split(u',', Qt::SkipEmptyParts))
        result.Successes << number.trimmed();
    const QString failed = body::Text(xml, "失败列表").left(MaxSendListChars);
    // An item "13800000000:5" gives that number with code 5; an item without a colon keeps the
    // whole item as the number, with code 0.
    for (const QString& item : failed.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(u':');
        TSendFailure failure;
        failure.Number = (colon < 0 ? item : item.left(colon)).trimmed();
        failure.Code = colon < 0 ? 0 : item.mid(colon + 1).trimmed().toInt();
        result.Failures << failure;
    }
    return result;
}

} // namespace command
