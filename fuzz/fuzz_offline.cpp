// Offline files: the enciphered settings file (Base64 and RC4 over four lines) and the
// unpacking of a downloaded zlib stream fed in pieces, with its size cap.
#include "filetransfer/OfflineFiles.h"
#include "fuzz/FuzzSupport.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzzsupport::Bytes(data, size);
    (void)offline::ParseSettingsFile(bytes, offline::DefaultKey);

    constexpr qint64 cap = 1 << 20;
    QByteArray unpacked;
    QBuffer out(&unpacked);
    out.open(QIODevice::WriteOnly);
    offline::TUnpacker unpacker(&out, cap);
    // Pieces of varying sizes, as a network delivers them.
    for (qsizetype at = 0, step = 1;
         at < bytes.size() && unpacker.Feed(bytes.constData() + at, std::min(step, bytes.size() - at));
         at += step, step = step * 3 + 1) {
    }
    if (unpacked.size() > cap)
        __builtin_trap(); // the cap was not kept
    return 0;
}
