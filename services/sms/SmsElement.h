#pragma once
// The submission elements of a mass send (提交短信): target numbers grouped by carrier
// class, the content prepared for the class's part length, Base64 of code page 936.
// Plain functions, no window: the single-SMS window, the workbench and the tests share them.
#include <QList>
#include <QString>
#include <QStringList>

class TQvClient;

namespace sms {

// Send kinds (短信类型).
constexpr int KindNormal = 101;
constexpr int KindVoice = 73;
constexpr int KindLong = 70;

// Characters per part of the three carrier classes; 0 or less means the default.
struct TPartLengths {
    int Mobile = 60;
    int Unicom = 70;
    int Phs = 45;
    // The length for a carrier class of GetCarrierType, defaults applied.
    int ForCarrier(int carrier) const;
};
// The part lengths the account's client was given (the defaults without a client).
TPartLengths PartLengthsOf(const TQvClient* client);

// The numbers of a typed field sorted into the three carrier classes (in typed order),
// each checked as a phone or fixed-line number. Entries of 7 characters or fewer are
// skipped silently; longer entries that are not numbers are kept in Refused.
struct TNumberGroups {
    QStringList Mobile;
    QStringList Unicom;
    QStringList Phs;
    QStringList Refused;
    bool IsEmpty() const { return Mobile.isEmpty() && Unicom.isEmpty() && Phs.isEmpty(); }
    int Count() const { return int(Mobile.size() + Unicom.size() + Phs.size()); }
};
// field: entries separated by "," or blanks.
TNumberGroups GroupNumbers(const QString& field);
// The same for a list of numbers (each entry checked).
TNumberGroups GroupNumbers(const QStringList& numbers);

// The prepared content of an element for numbers of one part length: kind 70 the whole
// text, other kinds split into tagged parts; Base64 without a trailing line break.
QString PrepareContent(const QString& text, int kind, int partLength);
// One element; numbers that are not phone or fixed-line numbers are left out, and with
// none left the element is empty. parse: the flag 解析 ("是" / "否").
QString BuildElement(const QStringList& numbers, const QString& base64Content, bool parse = true);
// The elements of a send: one per non-empty class, China Mobile, China Unicom, PHS.
QString BuildElements(const TNumberGroups& groups, const QString& text, int kind,
                      const TPartLengths& lengths);

// Numbers cut into batches of at most size, in order.
QList<QStringList> Batches(const QStringList& numbers, int size = 100);

} // namespace sms
