// The table reader of Excel 2007 workbooks (zip package and XML parts) on any bytes: an error or rows as wide
// as the columns.
#include "fuzz/FuzzTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztables::ReadAll("xlsx", data, size);
    return 0;
}
