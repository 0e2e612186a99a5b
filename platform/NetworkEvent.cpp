#include "platform/NetworkEvent.h"

#include <atomic>

namespace networkevent {
namespace {
// Only the main thread runs handlers; the counter is atomic so any thread may ask.
std::atomic<int> depth{0};
} // namespace

TScope::TScope()
{
    depth.fetch_add(1);
}

TScope::~TScope()
{
    depth.fetch_sub(1);
}

bool Handling()
{
    return depth.load() > 0;
}

} // namespace networkevent
