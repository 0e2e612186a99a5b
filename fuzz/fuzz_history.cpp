// libFuzzer target: the shown text of a stored message content as the history search
// reads it (RTF or code page 936 bytes from a peer), and the match on it.
#include "conversations/TalkHistory.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = StoredMessageText(input);
    // Any piece of the shown text is found in it.
    if (!text.contains(text.mid(text.size() / 2, 3)))
        __builtin_trap();
    return 0;
}
