/*
 * Decodes profile changes: DecodeProfileElements reads the display fields shared with the login
 * reply, DecodeProfileChange adds a numeric id check and a picture state on top of them, and
 * DecodeProfileFields reads the fragment of an accepted change of the user's own profile.
 */
#include "session/commands/ProfileChange.h"

#include "core/DisplayBounds.h"
#include "core/WriteLog.h"
#include "platform/Gbk.h"
#include "session/commands/BodyFields.h"

namespace command {

TProfileElements DecodeProfileElements(const QString& text)
{
    // The Base64 text is taken as Latin-1, decoded to bytes, and those bytes are read as GBK; an
    // absent element stays nullopt rather than becoming an empty string.
    auto decoded = [&](const char* name) -> std::optional<QString> {
        if (const std::optional<QString> value = body::Element(text, name))
            return gbk::decode(QByteArray::fromBase64(value->toLatin1()));
        return std::nullopt;
    };
    TProfileElements e;
    e.Name = decoded("姓名");
    e.Nickname = decoded("昵称");
    e.Sex = body::Element(text, "性别");
    e.Phone = decoded("电话");
    e.Mobile = decoded("手机");
    return e;
}

std::optional<TProfileChange> DecodeProfileChange(const QString& text)
{
    TProfileChange change;
    change.Id = body::Text(text, "id").trimmed();
    if (!displaybounds::IsNumericId(change.Id)) {
        AppLog().Add(QStringLiteral("丢弃资料变更: id不是号码"));
        return std::nullopt;
    }
    TProfileElements elements = DecodeProfileElements(text);
    change.Name = std::move(elements.Name);
    change.Nickname = std::move(elements.Nickname);
    change.Sex = std::move(elements.Sex);
    change.Phone = std::move(elements.Phone);
    change.Mobile = std::move(elements.Mobile);
    // Only a present 头像序号 moves the picture off Unchanged: "3" gives Changed, while "0", "-1" or
    // "abc" give Removed.
    if (body::Has(text, "头像序号")) {
        bool ok = false;
        const int picture = body::Text(text, "头像序号").trimmed().toInt(&ok);
        change.Picture =
            ok && picture >= 1 ? TProfileChange::TPicture::Changed : TProfileChange::TPicture::Removed;
    }
    return change;
}

TProfileFields DecodeProfileFields(const QString& text)
{
    // Has is checked first so that a missing element stays nullopt instead of being read at all.
    auto text64 = [&](const char* name) -> std::optional<QString> {
        if (!body::Has(text, name))
            return std::nullopt;
        return body::Text64(text, name);
    };
    TProfileFields f;
    f.Name = text64("姓名");
    if (body::Has(text, "性别"))
        f.Sex = body::Text(text, "性别").toLower() == QLatin1String("true") ? 0 : 1;
    f.Email = text64("电子邮件");
    f.Phone = text64("电话");
    f.Mobile = text64("手机");
    f.Fax = text64("传真");
    f.EmergencyPhone = text64("应急电话");
    f.Password = text64("密码");
    if (body::Has(text, "头像序号"))
        f.PictureIndex = body::Text(text, "头像序号").trimmed();
    return f;
}

} // namespace command
