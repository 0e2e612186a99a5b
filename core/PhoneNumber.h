#pragma once
// Phone-number checks and the carrier class of a mobile number. A "digit" is one of
// the characters 0 to 9.
#include "core/Account.h"

#include <QString>

// The carriers' prefix lists are the account's PhonePrefixes.

inline constexpr const char* DefaultMobilePrefixes =
    "188,187,182,159,158,157,154,152,151,150,147,139,138,137,136,135,134";
inline constexpr const char* DefaultUnicomPrefixes = "186,185,156,155,132,131,130";
inline constexpr const char* DefaultTelecomPrefixes = "189,180,153,133";

// Carrier classes returned by GetCarrierType.
enum TCarrierType { CarrierMobile = 0, CarrierUnicom = 1, CarrierPhs = 2 };

// Fills the account's three prefix lists from the server's values: full-width commas become ",", an
// empty value is replaced by the built-in list.
void SetCarrierPrefixLists(const QString& mobile, const QString& unicom, const QString& telecom);

QString DigitsOnly(const QString& text);
// True when every character is a digit (also for the empty text).
bool IsAllDigits(const QString& text);
// Fixed-line or fax number: 11 or 12 digits (others ignored), starting "0" but not "01".
bool IsFixedLineNumber(const QString& text);
// Recipient number: digits only, 11 or 12 of them, starting "0" then not "0", or an
// 11-digit number starting "1".
bool IsPhoneNumber(const QString& text);
// The digits of text when they form a number by IsPhoneNumber, else empty.
QString NormalizePhoneNumber(const QString& text);
// 0 China Mobile, 1 China Unicom or Telecom, 2 PHS (a number starting "0" in no list).
int GetCarrierType(const QString& number);
// True when the number's first three characters are an entry of a prefix list (comma
// separated, blanks around an entry ignored): the rule GetCarrierType classes by.
bool InPrefixList(const QString& list, const QString& number);
