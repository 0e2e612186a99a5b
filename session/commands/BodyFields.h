#pragma once
// Reading the elements of a command body: "<name>value</name>" text, no entity decoding.
// Only the decoders of this folder read bodies; everything above them takes their structs.
#include <QByteArray>
#include <QString>
#include <optional>

class QXmlStreamReader;

namespace command::body {

// The text of the first <name>…</name>; empty when either tag is missing.
QString Text(const QString& body, const char* name);
// True when the body holds <name>.
bool Has(const QString& body, const char* name);
// The text of <name>…</name> when both tags are there, the closing one after the opening one.
std::optional<QString> Element(const QString& body, const char* name);
// The element as a number: 0 when it is missing or not a number.
int Number(const QString& body, const char* name);
// The element as Base64 of code-page-936 text, decoded.
QString Text64(const QString& body, const char* name);
// A pushed text that windows show, cut to the display bound.
QString Shown(const QString& text);

// Bodies that are XML documents (the lists of replies 121 and 122):
// the reason a document was refused, the reader's error with its line and column;
QString XmlError(const QXmlStreamReader& xml);
// whether an element's name is this one, in any case.
bool IsName(QStringView name, QLatin1String wanted);

} // namespace command::body
