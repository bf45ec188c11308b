#include "web/internet_connection_pool.h"

#include "web/internet_settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velbrook::inet::detail {
namespace {

using Clock = std::chrono::steady_clock;

// A run alternates between a few hosts, and threads side by side each hold one handle.
constexpr std::size_t kMostIdleMultis = 4;
constexpr long kConnectionsPerCache = 4;

MultiPtr NewMulti() {
  MultiPtr multi(curl_multi_init());
  if (multi && curl_multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, kConnectionsPerCache) != CURLM_OK) {
    return nullptr;
  }
  return multi;
}

class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  ~Pool() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (reaper_.joinable()) reaper_.join();
  }

  MultiPtr Take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        MultiPtr multi = std::move(idle_.back().multi);
        idle_.pop_back();
        return multi;
      }
    }
    return NewMulti();
  }

  void Give(MultiPtr multi) {
    MultiPtr surplus;  // closed outside the lock: closing a TLS connection writes to it
    {
      const std::lock_guard lock(mutex_);
      // Curl itself reuses no connection idle for longer than this either.
      const auto limit = std::chrono::milliseconds(CurrentTimeouts().keptAliveMs);
      idle_.push_back({std::move(multi), Clock::now() + limit});
      if (idle_.size() > kMostIdleMultis) {
        surplus = std::move(idle_.front().multi);
        idle_.erase(idle_.begin());
      }
      if (!reaper_.joinable()) reaper_ = std::thread([this] { Reap(); });
    }
    wake_.notify_all();
  }

  void CloseIdle() {
    std::vector<Idle> closing;
    const std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }

 private:
  struct Idle {
    MultiPtr multi;
    Clock::time_point closeAt;
  };

  // Closes each idle handle when its time is up.
  void Reap() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (idle_.empty()) {
        wake_.wait(lock);
        continue;
      }
      const auto first = std::min_element(idle_.begin(), idle_.end(),
                                          [](const Idle& a, const Idle& b) { return a.closeAt < b.closeAt; });
      // A copy: the list may change while the wait has the lock released.
      const Clock::time_point due = first->closeAt;
      if (Clock::now() < due) {
        wake_.wait_until(lock, due);
        continue;
      }
      MultiPtr expired = std::move(first->multi);
      idle_.erase(first);
      lock.unlock();
      expired.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Idle> idle_;  // in the order given back
  bool stopping_ = false;
  std::thread reaper_;
};

// A transfer that a static object holds may die after the pool, at exit; it then cleans its multi
// handle up itself. The flag needs no destruction, so it can still be read then.
std::atomic<bool> poolGone{false};

struct PoolOwner {
  Pool pool;
  ~PoolOwner() { poolGone = true; }
};

Pool* ThePool() {
  if (poolGone) return nullptr;
  static PoolOwner owner;
  return &owner.pool;
}

}  // namespace

MultiPtr TakeMulti() {
  Pool* pool = ThePool();
  return pool != nullptr ? pool->Take() : NewMulti();
}

void GiveMulti(MultiPtr multi) {
  Pool* pool = ThePool();
  if (multi && pool != nullptr) pool->Give(std::move(multi));
}

void CloseIdleMultis() {
  if (Pool* pool = ThePool()) pool->CloseIdle();
}

}  // namespace velbrook::inet::detail
