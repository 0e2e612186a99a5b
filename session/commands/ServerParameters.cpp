/*
 * Turns the 回复内容 lines into name/value pairs in their order; Value looks a name up without regard
 * to case, so among duplicates the first one wins.
 */
#include "session/commands/ServerParameters.h"

#include "session/commands/BodyFields.h"

#include <QRegularExpression>

namespace command {

QString TServerParameters::Value(const QString& name) const
{
    for (const TServerParameter& entry : Entries)
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.Value;
    return {};
}

std::optional<TServerParameters> DecodeServerParameters(const QString& body)
{
    // CRLF, LF and CR line ends are all accepted.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n|\\r"));
    TServerParameters parameters;
    for (const QString& line : body::Text(body, "回复内容").split(lineBreak)) {
        // Only the first "=" splits, and nothing is trimmed: "a=b=c" gives name "a" and value
        // "b=c".
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0)
            parameters.Entries.append({line.left(eq), line.mid(eq + 1)});
    }
    return parameters;
}

} // namespace command
