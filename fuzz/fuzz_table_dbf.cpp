// The table reader of dBase tables on any bytes: an error or rows as wide as the columns.
#include "fuzz/FuzzTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztables::ReadAll("dbf", data, size);
    return 0;
}
