// The table reader of delimited text files on any bytes: an error or rows as wide as the columns.
#include "fuzz/FuzzTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztables::ReadAll("csv", data, size);
    return 0;
}
