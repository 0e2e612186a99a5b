// The table reader of Access databases (mdbtools) on any bytes: an error or rows as wide as the columns.
#include "fuzz/FuzzTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzztables::ReadAll("mdb", data, size);
    return 0;
}
