#pragma once

#include <chrono>
#include <functional>

namespace velbrook::inet {

// While an object of this class lives, every transfer of the thread that made it calls `routine` on
// that thread, about every kWhileWaitingInterval, for as long as the transfer waits for the network:
// a page or an answer that is slow to come, a download that stalls, a connection being made. A front
// end that runs its commands on its user-interface thread keeps answering its window system through
// it. Objects nest: the newest one's routine is called, and the one before is back when it goes. A
// routine that starts a transfer of its own is not called again from inside it.
class WhileWaiting {
 public:
  explicit WhileWaiting(std::function<void()> routine);
  ~WhileWaiting();
  WhileWaiting(const WhileWaiting&) = delete;
  WhileWaiting& operator=(const WhileWaiting&) = delete;

 private:
  std::function<void()> routine_;
  WhileWaiting* before_;
};

inline constexpr std::chrono::milliseconds kWhileWaitingInterval{4};

// For a wait of this thread that is no transfer of its own, such as a wait for a request that another
// thread makes for it: calls this thread's WhileWaiting routine as a transfer's wait does, unless it
// was called less than kWhileWaitingInterval ago or is running already. A waiting thread calls it at
// least every kWhileWaitingInterval.
void WaitedForOtherThread();

namespace detail {

// How long one wait on the sockets may last on this thread: `wanted`, or at most
// kWhileWaitingInterval while a WhileWaiting routine is set.
int WaitSliceMs(int wanted);
// Calls this thread's WhileWaiting routine, unless it was called less than kWhileWaitingInterval ago
// or is running already.
void WaitedForNetwork();

}  // namespace detail
}  // namespace velbrook::inet
