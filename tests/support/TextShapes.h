#pragma once
// Texts of the shapes people paste into a chat line, the same in every run: for the tests and
// benchmarks of long lines.
#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace textshapes {

// English text of exactly this many characters.
inline QString Prose(qsizetype chars)
{
    static const char* const words[] = {"the ", "meeting ", "moved ", "to ",   "three ",
                                        "pm, ", "please ",  "bring ", "last ", "week's report. "};
    QString text;
    for (int i = 0; text.size() < chars; ++i)
        text += QLatin1String(words[i % 10]);
    text.truncate(chars);
    return text;
}

// A log of this many lines as a person copies it from a terminal.
inline QString Log(int lines)
{
    QStringList log;
    for (int i = 0; i < lines; ++i)
        log << QStringLiteral("2026-12-15 17:%1:%2 INFO worker[%3] GET /api/v1/items?id=%4 200 in 12 ms")
                   .arg(i / 60 % 60, 2, 10, QChar(u'0'))
                   .arg(i % 60, 2, 10, QChar(u'0'))
                   .arg(i % 8)
                   .arg(i);
    return log.join(u'\n');
}

} // namespace textshapes
