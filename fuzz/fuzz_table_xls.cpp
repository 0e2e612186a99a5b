// The table reader of Excel 97-2003 workbooks (FreeXL) on any bytes: an error or rows as wide as the columns.
#include "fuzz/FuzzTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztables::ReadAll("xls", data, size);
    return 0;
}
