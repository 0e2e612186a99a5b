// The replies and pushes the session decodes for the directory and the window, the
// directory's through the real bars: the first byte picks the command (presence, balance, content check,
// server parameters, organisation, meeting and vote lists, own presence, colleague details, list mark, video
// meeting members), the rest is the body in code page 936.
#include "fuzz/FuzzDirectory.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const quint8 codes[] = {23, 105, 108, 109, 121, 122, 123, 125, 132, 133};
    if (size < 1)
        return 0;
    fuzzsupport::InitApp();
    // Fresh bars now and then, so the lists both load and reload.
    // Not destroyed at exit: widgets cannot go after the application's own teardown.
    static auto* setup = new std::unique_ptr<fuzzsupport::TDirectorySetup>;
    static int runs = 0;
    if (!*setup || ++runs % 64 == 0)
        *setup = std::make_unique<fuzzsupport::TDirectorySetup>();
    const quint8 code = codes[data[0] % std::size(codes)];
    (*setup)->session.Dispatcher().Dispatch(code, fuzzsupport::Bytes(data + 1, size - 1));
    return 0;
}
