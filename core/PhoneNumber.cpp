/*
 * Checks numbers by their digits and classes a mobile number by its first three digits against the
 * account's comma-separated prefix lists. SetCarrierPrefixLists fills those lists and
 * GetCarrierType reads them through InPrefixList, so the class follows the lists set last.
 */
#include "core/PhoneNumber.h"

#include <QStringList>

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString prefixList(const QString& serverValue, const char* builtIn)
{
    QString list = serverValue;
    // InPrefixList splits only on ASCII commas, so full-width ones are mapped first; a value of
    // blanks only also takes the built-in list.
    list.replace(QChar(0xFF0C), u','); // full-width comma
    return list.trimmed().isEmpty() ? QString::fromLatin1(builtIn) : list;
}

} // namespace

void SetCarrierPrefixLists(const QString& mobile, const QString& unicom, const QString& telecom)
{
    CurrentAccount().PhonePrefixes.Mobile = prefixList(mobile, DefaultMobilePrefixes);
    CurrentAccount().PhonePrefixes.Unicom = prefixList(unicom, DefaultUnicomPrefixes);
    CurrentAccount().PhonePrefixes.Telecom = prefixList(telecom, DefaultTelecomPrefixes);
}

QString DigitsOnly(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text)
        if (isDigit(c))
            digits += c;
    return digits;
}

bool IsAllDigits(const QString& text)
{
    for (QChar c : text)
        if (!isDigit(c))
            return false;
    return true;
}

bool IsFixedLineNumber(const QString& text)
{
    const QString d = DigitsOnly(text);
    // Separators are dropped before counting: "0755-1234567" gives 11 digits and passes, while
    // "01012345678" fails by the "01" rule.
    return (d.size() == 11 || d.size() == 12) && d.startsWith(u'0') && !d.startsWith(QStringLiteral("01"));
}

bool IsPhoneNumber(const QString& text)
{
    if (!IsAllDigits(text) || text.size() < 11 || text.size() > 12)
        return false;
    bool ok = false;
    text.toLongLong(&ok);
    if (!ok)
        return false;
    // The size check above makes text[1] valid. "02112345678" passes here and "13812345678" below;
    // a 12-digit number starting "1" fails.
    if (text[0] == u'0' && text[1] != u'0')
        return true;
    return text[0] == u'1' && text.size() == 11;
}

QString NormalizePhoneNumber(const QString& text)
{
    const QString d = DigitsOnly(text);
    return IsPhoneNumber(d) ? d : QString();
}

bool InPrefixList(const QString& list, const QString& number)
{
    const QString prefix = number.left(3);
    if (prefix.size() < 3)
        return false;
    for (const QString& entry : list.split(u','))
        if (entry.trimmed() == prefix)
            return true;
    return false;
}

int GetCarrierType(const QString& number)
{
    if (InPrefixList(CurrentAccount().PhonePrefixes.Mobile, number))
        return CarrierMobile;
    if (InPrefixList(CurrentAccount().PhonePrefixes.Unicom, number) ||
        InPrefixList(CurrentAccount().PhonePrefixes.Telecom, number))
        return CarrierUnicom;
    // The mobile list wins when a prefix is in two lists, and Telecom prefixes share the Unicom
    // class. Outside every list, "17012345678" is CarrierMobile and "0551234567" is CarrierPhs.
    return number.startsWith(u'0') ? CarrierPhs : CarrierMobile;
}
