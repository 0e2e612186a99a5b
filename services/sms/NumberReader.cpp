#include "services/sms/NumberReader.h"

#include "platform/Gbk.h"
#include "services/sms/UserGroup.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether c may stand at position (from 0) of a mobile number.
bool MobileAt(int position, QChar c)
{
    if (position == 0)
        return c == u'1';
    if (position == 1)
        return c == u'3' || c == u'5' || c == u'8';
    return IsDigit(c);
}

bool FixedAt(int position, QChar c)
{
    if (position == 0)
        return c == u'0';
    if (position == 1)
        return c >= u'1' && c <= u'9';
    return IsDigit(c);
}

} // namespace

void TQvStringReader::SetData(const QString& text)
{
    Text = text;
    Total = int(text.size());
}

void TQvStringReader::found(const QString& number)
{
    LastNumber = number;
    Numbers << number;
    ++FoundCount;
}

void TQvStringReader::Execute()
{
    Position = 0;
    FoundCount = 0;
    Total = int(Text.size());
    QChar mobile[11], fixed[12];
    int m = 0, f = 0;
    while (!Stopped && Position < Total) {
        const QChar c = Text[Position++];
        if (MobileAt(m, c)) {
            mobile[m++] = c;
            if (m == 11) {
                found(QString(mobile, 11));
                m = 0;
            }
        } else {
            m = 0;
        }
        if (f == 11) {
            // Only reached when a digit follows the eleventh character: it makes twelve.
            fixed[11] = c;
            found(QString(fixed, 12));
            f = 0;
        } else if (FixedAt(f, c)) {
            fixed[f++] = c;
            if (f == 11 && (Position >= Total || !IsDigit(Text[Position]))) {
                found(QString(fixed, 11));
                f = 0;
            }
        } else {
            f = 0;
        }
    }
    DoFinish();
}

void TQvStringReader::DoFinish()
{
    if (OnFinish)
        OnFinish(*this);
}

void TQvStringGroupReader::DoFinish()
{
    Stored = 0;
    Error.clear();
    if (m_group)
        Stored = m_group->ImportMobiles(Numbers, &Error);
    TQvStringReader::DoFinish();
}

bool ReadNumberFile(const QString& path, QString* text, QString* error, qint64 maxBytes)
{
    QFile file(path);
    if (QFileInfo(path).size() > maxBytes) {
        if (error)
            *error = QStringLiteral("文件太大: ") + path;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开文件: ") + path;
        return false;
    }
    *text = gbk::decode(file.read(maxBytes + 1).left(maxBytes));
    return true;
}
