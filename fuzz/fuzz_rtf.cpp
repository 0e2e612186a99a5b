// libFuzzer target: the RTF reader of message content, and the writer on what it read.
#include "conversations/RtfReader.h"
#include "conversations/RtfWriter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    RtfReadLimits limits;
    limits.maxPicture = 1024 * 1024;
    const RtfReadResult read = ReadRtf(input, limits);
    // What was read must write and read back without error.
    const QByteArray again = WriteRtf(read.content);
    const RtfReadResult second = ReadRtf(again);
    if (!second.ok)
        __builtin_trap();
    return 0;
}
