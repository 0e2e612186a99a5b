// A skin file (skins/<colour>/<colour>.skn): its INI text read with colours and pictures.
#include "fuzz/FuzzSupport.h"
#include "platform/Skin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    QDir(fuzzsupport::Home()).mkpath(QStringLiteral("skins/fuzz"));
    const QString path =
        fuzzsupport::WriteFile(QStringLiteral("skins/fuzz/fuzz.skn"), fuzzsupport::Bytes(data, size));
    TSkinData skin;
    if (skin.LoadFromFile(path)) {
        (void)skin.Color(QStringLiteral("Window"));
        (void)skin.Picture(QStringLiteral("Logo"));
        (void)skin.StyleSheet();
    }
    return 0;
}
