#include "session/commands/ProfileChange.h"

#include "core/DisplayBounds.h"
#include "core/WriteLog.h"
#include "session/commands/BodyFields.h"

namespace command {

std::optional<TProfileChange> DecodeProfileChange(const QString& text)
{
    TProfileChange change;
    change.Id = body::Text(text, "id").trimmed();
    if (!displaybounds::IsNumericId(change.Id)) {
        AppLog().Add(QStringLiteral("丢弃资料变更: id不是号码"));
        return std::nullopt;
    }
    change.Elements = text;
    if (body::Has(text, "头像序号")) {
        bool ok = false;
        const int picture = body::Text(text, "头像序号").trimmed().toInt(&ok);
        change.Picture =
            ok && picture >= 1 ? TProfileChange::TPicture::Changed : TProfileChange::TPicture::Removed;
    }
    return change;
}

} // namespace command
