/*
 * Converts the chat font between its stored form and Qt values. Colors are kept as integers laid
 * out 0x00BBGGRR, and styles as a bracketed list of flag names.
 */
#include "core/AccountSettings.h"

#include <QStringList>

QColor TChatFont::ColorFromStored(int bgr)
{
    const quint32 v = static_cast<quint32>(bgr);
    // The low byte is red, so the default 16711680 (0xFF0000) gives red 0, green 0, blue 255.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

int TChatFont::StoredFromColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

QString TChatFont::StyleText() const
{
    QStringList names;
    if (Bold)
        names << QStringLiteral("fsBold");
    if (Italic)
        names << QStringLiteral("fsItalic");
    if (Underline)
        names << QStringLiteral("fsUnderline");
    if (StrikeOut)
        names << QStringLiteral("fsStrikeOut");
    // With no flag set this yields "[]".
    return u'[' + names.join(u',') + u']';
}

QFont TChatFont::ToFont() const
{
    QFont font(Name);
    // A size of zero or less leaves the font's default point size.
    if (Size > 0)
        font.setPointSize(Size);
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    return font;
}

QColor TChatFont::ToColor() const
{
    return ColorFromStored(Color);
}
