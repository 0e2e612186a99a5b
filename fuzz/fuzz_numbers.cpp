// Number files and clipboard text as the number readers scan them: every number found has
// the shape of a mobile or fixed-line number and occurs in the text.
#include "fuzz/FuzzSupport.h"
#include "platform/Gbk.h"
#include "services/sms/NumberReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::InitApp();
    const QString text = gbk::decode(fuzzsupport::Bytes(data, size));
    TQvStringReader reader;
    reader.SetData(text);
    int finished = 0;
    reader.SetOnFinish([&](TQvTool&) { ++finished; });
    reader.Execute();
    if (finished != 1 || reader.FoundCount != reader.Numbers.size())
        __builtin_trap();
    for (const QString& n : reader.Numbers) {
        const bool mobile = n.size() == 11 && n[0] == u'1';
        const bool fixed = (n.size() == 11 || n.size() == 12) && n[0] == u'0';
        if ((!mobile && !fixed) || !text.contains(n))
            __builtin_trap();
        for (const QChar c : n)
            if (c < u'0' || c > u'9')
                __builtin_trap();
    }
    return 0;
}
