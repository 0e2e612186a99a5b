/*
 * Sorts typed numbers into three carrier classes and writes one 提交短信 XML element for each class
 * that has numbers. GroupNumbers feeds BuildElements, which prepares the Base64 content with the
 * class's part length from ForCarrier and hands it to BuildElement. BuildElement checks each
 * number again itself, and Batches cuts a number list into chunks of a given size.
 */
#include "services/sms/SmsElement.h"

#include "core/PhoneNumber.h"
#include "core/SmsParts.h"
#include "core/U_BaseClass.h"
#include "platform/Gbk.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace sms {

TPartLengths PartLengthsOf(const TQvClient* client)
{
    // Without a client, the struct's own values of 60, 70 and 45 are used.
    return client ? TPartLengths{client->MobileSmsLength, client->UnicomSmsLength, client->PhsSmsLength}
                  : TPartLengths{};
}

int TPartLengths::ForCarrier(int carrier) const
{
    // Works on copies, so the struct keeps the lengths as they were given.
    int mobile = Mobile, unicom = Unicom, phs = Phs;
    smsparts::ApplyDefaultLengths(mobile, unicom, phs);
    switch (carrier) {
    case CarrierMobile:
        return mobile;
    case CarrierUnicom:
        return unicom;
    // Every carrier other than mobile or unicom, PHS included, gets the PHS length.
    default:
        return phs;
    }
}

namespace {

bool IsNumber(const QString& entry)
{
    return IsPhoneNumber(entry) || IsFixedLineNumber(entry);
}

void Sort(TNumberGroups& groups, const QString& entry)
{
    if (entry.size() <= 7)
        return;
    // A longer entry is refused if it is not all digits or is neither a phone nor a fixed-line
    // number.
    if (!IsAllDigits(entry) || !IsNumber(entry)) {
        groups.Refused << entry;
        return;
    }
    switch (GetCarrierType(entry)) {
    case CarrierMobile:
        groups.Mobile << entry;
        break;
    case CarrierUnicom:
        groups.Unicom << entry;
        break;
    default:
        groups.Phs << entry;
        break;
    }
}

} // namespace

TNumberGroups GroupNumbers(const QString& field)
{
    // Compiled once; runs of commas and whitespace count as one separator, and empty pieces are
    // dropped.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    return GroupNumbers(field.split(separators, Qt::SkipEmptyParts));
}

TNumberGroups GroupNumbers(const QStringList& numbers)
{
    TNumberGroups groups;
    for (const QString& entry : numbers)
        Sort(groups, entry.trimmed());
    return groups;
}

QString PrepareContent(const QString& text, int kind, int partLength)
{
    QString base64;
    // The long kind sends the whole text GBK-encoded as one piece, while other kinds are split
    // into parts of partLength.
    if (kind == KindLong)
        base64 = smsparts::Base64Lines(gbk::encode(text));
    else
        base64 = smsparts::Base64Lines(smsparts::SplitBytes(text, partLength, false, partLength));
    // Trailing CR and LF are stripped so the element's text ends at the last Base64 character.
    while (base64.endsWith(u'\n') || base64.endsWith(u'\r'))
        base64.chop(1);
    return base64;
}

QString BuildElement(const QStringList& numbers, const QString& base64Content, bool parse)
{
    QStringList checked;
    for (const QString& number : numbers)
        if (IsAllDigits(number) && IsNumber(number))
            checked << number;
    // An empty result lets callers such as ScheduledSms see that no valid number was left.
    if (checked.isEmpty())
        return {};
    QString element;
    QXmlStreamWriter writer(&element);
    writer.writeStartElement(QStringLiteral("提交短信"));
    writer.writeAttribute(QStringLiteral("解析"), parse ? QStringLiteral("是") : QStringLiteral("否"));
    writer.writeTextElement(QStringLiteral("目标号码"), checked.join(u','));
    writer.writeTextElement(QStringLiteral("短信内容"), base64Content);
    writer.writeEndElement();
    return element;
}

QString BuildElements(const TNumberGroups& groups, const QString& text, int kind, const TPartLengths& lengths)
{
    QString elements;
    // Indexing by carrier needs CarrierMobile, CarrierUnicom and CarrierPhs to be 0, 1 and 2 in
    // that order.
    const QStringList* classes[] = {&groups.Mobile, &groups.Unicom, &groups.Phs};
    for (int carrier = CarrierMobile; carrier <= CarrierPhs; ++carrier) {
        const QStringList& numbers = *classes[carrier];
        if (!numbers.isEmpty())
            elements += BuildElement(numbers, PrepareContent(text, kind, lengths.ForCarrier(carrier)));
    }
    return elements;
}

QList<QStringList> Batches(const QStringList& numbers, int size)
{
    QList<QStringList> batches;
    // A size below 1 becomes 1 so the loop always advances; for example, 250 numbers give batches
    // of 100, 100 and 50, and an empty list gives no batches.
    if (size < 1)
        size = 1;
    for (qsizetype at = 0; at < numbers.size(); at += size)
        batches << numbers.mid(at, size);
    return batches;
}

} // namespace sms
