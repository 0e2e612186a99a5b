// Received conversation bodies (commands 29 and 30) as the dispatcher hands them over:
// decoding, the duplicate filter and the automatic-reply rule must accept any bytes.
#include "platform/Gbk.h"
#include "session/IncomingMessage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TIncomingDuplicates duplicates(1000);
    const QString body = gbk::decode(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    const TIncomingMessage message = ParseIncomingMessage(body, now);
    duplicates.Admit(size % 2 ? 29 : 30, message, size % 3);
    TAutoReplyCheck check;
    check.Enabled = true;
    check.ReplyText = QStringLiteral("稍后");
    check.OwnPresence = 3;
    ShouldAutoReply(message, check, now);
    return 0;
}
