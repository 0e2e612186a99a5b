/*
 * Decodes the balance reply. A 状态 that is present but not a number drops the whole reply; after
 * that, each balance field is read in turn through one shared stop flag.
 */
#include "session/commands/Balance.h"

#include "core/WriteLog.h"
#include "session/commands/BodyFields.h"

namespace command {

namespace {

// A missing element gives nothing without stopping the reading. A number that fails to parse or
// overflows its type (for example "3000000000" as int) sets stopped, so every later field is empty
// too. A bool is true only for "true" in any case and never stops the reading.
template <typename T> std::optional<T> Read(const QString& body, const char* name, bool& stopped)
{
    if (stopped || !body::Has(body, name))
        return std::nullopt;
    const QString text = body::Text(body, name);
    if constexpr (std::is_same_v<T, bool>) {
        return text.toLower() == u"true";
    } else {
        bool ok = false;
        const T value =
            std::is_same_v<T, int> ? T(text.trimmed().toInt(&ok)) : T(text.trimmed().toLongLong(&ok));
        if (!ok) {
            stopped = true;
            return std::nullopt;
        }
        return value;
    }
}

} // namespace

std::optional<TBalance> DecodeBalance(const QString& body)
{
    TBalance b;
    if (body::Has(body, "状态")) {
        bool ok = false;
        const qint64 status = body::Text(body, "状态").trimmed().toLongLong(&ok);
        if (!ok) {
            AppLog().Add(QStringLiteral("丢弃余额回复: 状态不是数字"));
            return std::nullopt;
        }
        // Only the low byte is kept: 257 gives 1 and -1 gives 255.
        b.Status = int(status & 0xFF);
    }
    // The order of these calls decides which fields a bad number cuts off.
    bool stopped = false;
    b.Sms = Read<int>(body, "短信条", stopped);
    b.Fax = Read<int>(body, "传真页", stopped);
    b.Voip = Read<qint64>(body, "VOIP", stopped);
    b.VoipOk = Read<bool>(body, "VOIP状态", stopped);
    b.VideoMeetings = Read<int>(body, "视频会议次", stopped);
    b.VideoMeetingOk = Read<bool>(body, "视频会议状态", stopped);
    b.Money = Read<qint64>(body, "人民币", stopped);
    b.VoiceSms = Read<int>(body, "语音短信条", stopped);
    return b;
}

} // namespace command
