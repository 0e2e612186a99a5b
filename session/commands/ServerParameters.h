#pragma once
// Reply 109, the server parameters: element 回复内容 holds "name=value" lines.
#include <QList>
#include <QString>
#include <optional>

namespace command {

struct TServerParameter {
    QString Name, Value;
    bool operator==(const TServerParameter&) const = default;
};

struct TServerParameters {
    QList<TServerParameter> Entries; // in the order of the lines; a line without "=" is none
    // The value of the first entry whose name matches without regard to case; empty when
    // there is none.
    QString Value(const QString& name) const;
    QString Value(const char* utf8Name) const { return Value(QString::fromUtf8(utf8Name)); }
    bool operator==(const TServerParameters&) const = default;
};

// Every body decodes; one without 回复内容 has no entries.
std::optional<TServerParameters> DecodeServerParameters(const QString& body);

} // namespace command
