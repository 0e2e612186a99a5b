// Transfer packets as they arrive from the network: the enciphered 43-byte header with its length
// fields, the routing prefix, the LF-separated request and answer fields and, in a file request,
// the Base64 folder description.
#include "filetransfer/FileXmlOperationUt.h"
#include "filetransfer/ULibFun.h"
#include "filetransfer/UProtocol.h"
#include "platform/Gbk.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace transfer;
    static const QByteArray key = "0123456789abcdef";
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    TTransPacket packet;
    if (!DecodePacket(bytes, key, packet))
        return 0;
    // What the handlers read of a body.
    (void)packet.AccountText();
    (void)packet.Prefix();
    QStringList fields;
    const QString payload = gbk::decode(packet.Payload());
    if (SplitFields(payload, fields, 4, u'\n')) {
        (void)IsSafeName(fields[1]);
        TFhXmlOperation xml;
        if (xml.LoadFromText(fields[3]))
            (void)xml.TopFolderName();
    }
    SplitFields(payload, fields, 7);
    // The same bytes re-encoded decode to the same packet.
    TTransPacket again;
    if (!DecodePacket(EncodePacket(packet, key), key, again) || again.Body != packet.Body)
        __builtin_trap();
    return 0;
}
