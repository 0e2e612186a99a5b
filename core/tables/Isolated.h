#pragma once
// A read by a C library that may crash, loop or eat memory on a hostile file runs in a child
// process: the child has a CPU and a memory limit, the parent waits at most the wall-clock
// bound and kills it after. Whatever happens to the child, the caller gets rows or an error.
#include "core/tables/Tables.h"

#include <functional>

namespace tables::detail {

// Runs work in a child process bounded by limits.readSeconds and limits.readMemoryBytes and
// hands back the table it produced. False with an error when work failed or the child did not
// finish (crashed, was killed by a limit or overran the time).
bool ReadIsolated(const TLimits& limits, const std::function<bool(TTable&, QString*)>& work, TTable& out,
                  QString* error);

// The same for a list of table names.
bool ListIsolated(const TLimits& limits, const std::function<bool(QStringList&, QString*)>& work,
                  QStringList& names, QString* error);

} // namespace tables::detail
