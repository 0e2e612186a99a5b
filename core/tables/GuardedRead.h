#pragma once
// A read of an outside file that ends by an exception (memory running out included) ends with
// a reason, never the program: every read on a worker thread goes through GuardedRead.
#include <QString>
#include <functional>

namespace tables {

// Runs read and gives what it returned. An exception it throws ends it instead, with false and
// the reason for the user in error; the detail goes to the log.
bool GuardedRead(const std::function<bool()>& read, QString* error);
// The reasons GuardedRead gives.
QString OutOfMemoryText();
QString ReadFailedText();

} // namespace tables
