/*
 * Keeps a per-thread stack of waiting routines: each WhileWaiting remembers the thread's previous
 * one and installs its own routine, and its destructor puts the previous one back. WaitSliceMs
 * shortens socket waits while a routine is set, so that WaitedForNetwork can run it about once per
 * interval and never from inside itself.
 */
#include "web/while_waiting.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace velbrook::inet {
namespace {

using Clock = std::chrono::steady_clock;

// Holds the newest object, its routine (null when empty), when the routine last ran, and whether
// it is running now.
struct ThreadWaiting {
  WhileWaiting* current = nullptr;
  const std::function<void()>* routine = nullptr;
  std::optional<Clock::time_point> calledAt;
  bool calling = false;
};

ThreadWaiting& ThisThread() {
  thread_local ThreadWaiting waiting;
  return waiting;
}

}  // namespace

WhileWaiting::WhileWaiting(std::function<void()> routine)
    : routine_(std::move(routine)), before_(ThisThread().current) {
  ThisThread().current = this;
  ThisThread().routine = routine_ ? &routine_ : nullptr;
}

WhileWaiting::~WhileWaiting() {
  ThreadWaiting& waiting = ThisThread();
  waiting.current = before_;
  // An earlier object with an empty routine leaves null, so waits go unsliced again.
  waiting.routine = before_ != nullptr && before_->routine_ ? &before_->routine_ : nullptr;
}

void WaitedForOtherThread() { detail::WaitedForNetwork(); }

namespace detail {

int WaitSliceMs(int wanted) {
  if (ThisThread().routine == nullptr) return wanted;
  return std::min(wanted, static_cast<int>(kWhileWaitingInterval.count()));
}

void WaitedForNetwork() {
  ThreadWaiting& waiting = ThisThread();
  if (waiting.routine == nullptr || waiting.calling) return;
  const Clock::time_point now = Clock::now();
  if (waiting.calledAt && now - *waiting.calledAt < kWhileWaitingInterval) return;
  waiting.calledAt = now;
  waiting.calling = true;
  // Clears the flag even when the routine throws, so later waits can still call it.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{waiting.calling};
  (*waiting.routine)();
}

}  // namespace detail
}  // namespace velbrook::inet
