#pragma once
// Hands work from a worker thread to the main (user-interface) thread.
#include <functional>

namespace mainthread {

// Runs fn on the main thread and waits until it has returned. Runs it at once when
// called on the main thread. Returns false, without waiting further, when the program
// is shutting down, the application object is gone or cancelled() (when given) turns
// true before fn started; fn is then never run. Once fn has started the caller waits for
// it to end. An exception leaving fn is logged to standard error and swallowed.
bool RunAndWait(std::function<void()> fn, const std::function<bool()>& cancelled = {});
// Queues fn for the main thread and returns at once. Posts run in the order they were
// made; what the caller did before posting is visible to fn.
void Post(std::function<void()> fn);
bool IsMainThread();

// The process-wide shutdown flag: once set, RunAndWait stops waiting and network loops end.
void SetShuttingDown(bool on);
bool ShuttingDown();

} // namespace mainthread
