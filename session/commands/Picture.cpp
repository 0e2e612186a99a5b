/*
 * Checks the reply's 状态 and 类型 first, then fills a picture from the trimmed id text and the Base64
 * 头像 element turned into bytes.
 */
#include "session/commands/Picture.h"

#include "session/commands/BodyFields.h"

namespace command {

std::optional<TPicture> DecodePicture(const QString& text)
{
    if (body::Number(text, "状态") != 0 || body::Number(text, "类型") != 1)
        return std::nullopt;
    TPicture picture;
    picture.Id = body::Text(text, "id").trimmed();
    picture.Picture = QByteArray::fromBase64(body::Text(text, "头像").toLatin1());
    return picture;
}

} // namespace command
