/*
 * Turns the raw answer to a createMeeting request into a TCreateMeetingReply. The text is
 * normalized, checked against the XML bounds and parsed, then walked from Message to header/result
 * and from Message to body to find the confID. Each failing step logs its reason through Fail and
 * maps to one TKind, whose Text gives the user's message.
 */
#include "core/VideoMeetingReply.h"

#include "core/VideoMeetingRequest.h"
#include "core/WriteLog.h"
#include "core/XmlBounds.h"

#include <QDomDocument>

namespace {

using TKind = TCreateMeetingReply::TKind;

// Returns the first direct child element whose lowercased tag equals lowerName, so lowerName must
// already be lower case. A null parent gives a null element, which lets lookups be chained without
// checks.
QDomElement FirstChildNamedNoCase(const QDomElement& parent, QLatin1String lowerName)
{
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (e.tagName().toLower() == lowerName)
            return e;
    return {};
}

// For example, "12345" passes, while "123 45" fails at the blank.
bool UsableConfId(const QString& id)
{
    if (id.isEmpty() || id.size() > MaxConfIdChars)
        return false;
    for (const QChar c : id)
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

// Logs under one shared prefix and returns an empty ConfId, so only Created ever carries an id.
TCreateMeetingReply Fail(TKind kind, const QString& why)
{
    AppLog().Add(QStringLiteral("video meeting creation: %1").arg(why));
    return {kind, {}};
}

} // namespace

QString TCreateMeetingReply::Text() const
{
    switch (Kind) {
    case TKind::Empty:
        return QStringLiteral("视频会议主机拒绝创建失败");
    case TKind::NoBody:
        return QStringLiteral("视频会议主机创建失败");
    case TKind::NoValue:
        return QStringLiteral("参数获取失败，不能创建");
    case TKind::Created:
    case TKind::WrongRoot:
        break;
    }
    return {};
}

TCreateMeetingReply ParseCreateMeetingReply(const QString& answer)
{
    if (answer.isEmpty())
        return Fail(TKind::Empty, QStringLiteral("the service gave no answer"));
    // The bounds check and the parser both see the normalized text, not the raw answer.
    const QString text = NormalizeMeetingReply(answer);
    if (const QString refused = XmlBoundsViolation(text); !refused.isEmpty())
        return Fail(TKind::NoValue, QStringLiteral("answer refused (%1)").arg(refused));
    QDomDocument doc;
    if (!doc.setContent(text))
        return Fail(TKind::NoValue, QStringLiteral("the answer is not XML"));
    const QDomElement root = doc.documentElement();
    if (root.isNull() || root.tagName().toLower() != QLatin1String("message"))
        return Fail(TKind::WrongRoot, QStringLiteral("the answer is not a Message"));
    // A missing header or result gives a null element with empty text, so it is not taken as
    // FAILURE, and the body decides.
    const QDomElement result =
        FirstChildNamedNoCase(FirstChildNamedNoCase(root, QLatin1String("header")), QLatin1String("result"));
    if (result.text().trimmed().compare(QLatin1String("FAILURE"), Qt::CaseInsensitive) == 0)
        return Fail(TKind::NoBody, QStringLiteral("the service answered FAILURE"));
    const QDomElement body = FirstChildNamedNoCase(root, QLatin1String("body"));
    if (body.isNull())
        return Fail(TKind::NoBody, QStringLiteral("the answer has no body"));
    const QDomNode first = body.firstChild();
    // The confID is the body's first child: an element gives its text (<confID>123</confID> gives
    // "123"), any other node gives its value. An empty body gives an empty id and so NoValue.
    const QString confId = first.isElement() ? first.toElement().text() : first.nodeValue();
    if (!UsableConfId(confId))
        return Fail(TKind::NoValue, QStringLiteral("the answer carries no usable confID"));
    return {TKind::Created, confId};
}
