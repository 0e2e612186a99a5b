// A packet as the server or a peer link reads it: the 15-byte header, the length checks,
// then the body decrypted (RC4 keyed by the header) and inflated.
#include "core/U_BaseClass.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < size_t(TQvPacketHeader::Size))
        return 0;
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    const QByteArray headerBytes = bytes.left(TQvPacketHeader::Size);
    const TQvPacketHeader header = TQvPacketHeader::FromBytes(headerBytes.constData());
    if (header.TotalLength < quint32(TQvPacketHeader::Size) || header.BodyLength() > MaxPacketBody)
        return 0;
    QByteArray body = bytes.mid(TQvPacketHeader::Size, qsizetype(header.BodyLength()));
    QString error;
    DecodePacketBody(headerBytes, header, body, &error);
    (void)IsPeerCommand(header.Command);
    return 0;
}
