// config/server.bin: the scrambled server list read from the file, written back and read
// again.
#include "core/SeverInfo.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    const QString path = fuzzsupport::WriteFile(QStringLiteral("server.bin"), fuzzsupport::Bytes(data, size));
    TSeverInfo list(path);
    list.LoadFromFile();
    if (list.Names.size() != list.Count || list.Hosts.size() != list.Count || list.Ports.size() != list.Count)
        __builtin_trap(); // the columns of the list must stay parallel
    (void)list.ToText();
    if (list.SaveToFile()) {
        TSeverInfo again(path);
        again.LoadFromFile();
    }
    return 0;
}
