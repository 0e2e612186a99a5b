/*
 * Works on the fragment as plain text by substring search, with no XML parsing.
 */
#include "core/ProfileFragment.h"

namespace profilefragment {

QString WithoutPassword(const QString& fragment)
{
    static const QString open = QStringLiteral("<密码>");
    static const QString close = QStringLiteral("</密码>");
    QString text = fragment;
    // The search restarts at the same position because the removal shifted the rest left:
    // "<a/><密码>x</密码><b/>" becomes "<a/><b/>".
    for (qsizetype from = text.indexOf(open); from >= 0; from = text.indexOf(open, from)) {
        const qsizetype end = text.indexOf(close, from + open.size());
        // An element left open takes the rest of the fragment with it.
        text.remove(from, end < 0 ? text.size() - from : end + close.size() - from);
    }
    return text;
}

bool HasChange(const QString& fragment)
{
    QString rest = fragment;
    const qsizetype open = rest.indexOf(QStringLiteral("<id>"));
    const qsizetype close = rest.indexOf(QStringLiteral("</id>"));
    // Only the first <id> element is dropped, 5 being the length of "</id>"; any other tag left
    // counts, so "<id>7</id>" gives false.
    if (open >= 0 && close > open)
        rest.remove(open, close + 5 - open);
    return rest.contains(u'<');
}

} // namespace profilefragment
