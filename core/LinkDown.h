#pragma once
// The receive thread's notice that a client's link is down and it is about to connect
// again. One handler per client, set and run on the main thread only; a client without one
// gives no notice.
#include <functional>

class TQvClient;

namespace linkdown {
// Sets (or, with an empty handler, clears) the handler of client.
void SetHandler(const TQvClient* client, std::function<void()> handler);
// Runs client's handler, if any (main thread).
void Notify(const TQvClient* client);
} // namespace linkdown
