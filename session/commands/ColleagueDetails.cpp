/*
 * Decodes the colleague details reply. Only the id is checked; every other field is taken as it
 * decodes, and missing ones are empty.
 */
#include "session/commands/ColleagueDetails.h"

#include "core/DisplayBounds.h"
#include "core/WriteLog.h"
#include "session/LoginProfile.h"
#include "session/commands/BodyFields.h"

namespace command {

std::optional<TColleagueDetails> DecodeColleagueDetails(const QString& body)
{
    TColleagueDetails d;
    d.Id = body::Text(body, "id");
    // The id is trimmed only for the check and is stored as it came.
    if (!displaybounds::IsNumericId(d.Id.trimmed())) {
        AppLog().Add(QStringLiteral("丢弃详细资料: id不是号码"));
        return std::nullopt;
    }
    d.Name = body::Text64(body, "姓名");
    d.NickName = body::Text64(body, "昵称");
    d.Department = body::Text64(body, "部门");
    d.Post = StripTrailingDigits(body::Text64(body, "职务"));
    d.Email = body::Text64(body, "电子邮件");
    d.Phone = body::Text64(body, "电话");
    d.Mobile = body::Text64(body, "手机");
    d.Fax = body::Text64(body, "传真");
    d.EmergencyPhone = body::Text64(body, "应急电话");
    // Female is true only for "false" in any case. Any other text, or no 性别 at all, gives false.
    d.Female = body::Text(body, "性别").toLower() == u"false";
    return d;
}

} // namespace command
