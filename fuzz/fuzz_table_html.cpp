// The table reader of HTML pages and their tables on any bytes: an error or rows as wide as the columns.
#include "fuzz/FuzzTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztables::ReadAll("html", data, size);
    return 0;
}
