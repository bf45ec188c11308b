#include "web/internet_settings.h"

#include <atomic>

namespace velbrook::inet {
namespace {

// Set from a signal handler: a lock-free atomic is the only shared state such a handler may touch.
std::atomic<bool> transfersInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

Timeouts& MutableTimeouts() {
  static Timeouts timeouts;
  return timeouts;
}

std::string& MutableExtraCaFile() {
  static std::string path;
  return path;
}

}  // namespace

void SetTimeoutsForTesting(const Timeouts& timeouts) { MutableTimeouts() = timeouts; }

void SetExtraCaFileForTesting(const std::string& pemPath) { MutableExtraCaFile() = pemPath; }

void InterruptTransfers() { transfersInterrupted.store(true, std::memory_order_relaxed); }

void ClearTransferInterrupt() { transfersInterrupted.store(false, std::memory_order_relaxed); }

bool TransfersInterrupted() { return transfersInterrupted.load(std::memory_order_relaxed); }

namespace detail {

const Timeouts& CurrentTimeouts() { return MutableTimeouts(); }
const std::string& ExtraCaFile() { return MutableExtraCaFile(); }

}  // namespace detail
}  // namespace velbrook::inet
