/*
 * Keeps a process-wide atomic count, so threads can change and read it without a lock.
 */
#include "platform/kernel/bounded_call.h"

#include <atomic>

namespace bounded_call_internal {
namespace {
std::atomic<int> g_givenUp{0};
}
void CountGivenUp(int delta) { g_givenUp.fetch_add(delta); }
int GivenUpOutstanding() { return g_givenUp.load(); }
}  // namespace bounded_call_internal
