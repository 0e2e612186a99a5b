// The body codecs: zlib inflation with its size limit, Base64 with line breaks and the
// entities of rich-text content.
#include "core/QvCodec.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    QByteArray out;
    if (qvcodec::Inflate(bytes, out, 1 << 20) && out.size() > (1 << 20))
        __builtin_trap(); // the limit was not kept
    (void)qvcodec::Base64Decode(bytes);
    (void)qvcodec::UnescapeRichText(QString::fromLatin1(bytes));
    return 0;
}
