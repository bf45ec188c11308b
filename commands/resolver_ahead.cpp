#include "commands/resolver_ahead.h"

#include <new>
#include <system_error>
#include <utility>

#include "web/while_waiting.h"

namespace velbrook {

ResolverAhead::ResolverAhead(const SongResolver& resolver) : resolver_(resolver) {}

ResolverAhead::~ResolverAhead() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ResolverAhead::Ask(int index, std::int64_t songId) {
  {
    const std::lock_guard lock(mutex_);
    if (slot_ != Slot::kEmpty) return false;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Work(); });
      } catch (const std::system_error&) {
        return false;  // the song asks at its turn, as without a thread
      }
    }
    slot_ = Slot::kAsked;
    requested_ = true;
    index_ = index;
    songId_ = songId;
  }
  changed_.notify_all();
  return true;
}

std::optional<ResolverReply> ResolverAhead::Take(int index, std::int64_t songId) {
  std::unique_lock lock(mutex_);
  if (slot_ == Slot::kEmpty) return std::nullopt;
  AwaitReply(lock);
  slot_ = Slot::kEmpty;
  std::optional<ResolverReply> reply = std::exchange(reply_, std::nullopt);
  if (index != index_ || songId != songId_) return std::nullopt;
  return reply;
}

void ResolverAhead::Drop() { (void)Take(-1, 0); }

void ResolverAhead::AwaitReply(std::unique_lock<std::mutex>& lock) {
  // Slices as short as a transfer's waits: the reply is taken as soon as it comes all the same.
  while (!changed_.wait_for(lock, inet::kWhileWaitingInterval, [this] { return slot_ == Slot::kAnswered; })) {
    lock.unlock();
    inet::WaitedForOtherThread();
    lock.lock();
  }
}

void ResolverAhead::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || requested_; });
    if (ending_) return;  // a song asked but not yet sent is no longer wanted
    requested_ = false;
    const std::int64_t songId = songId_;
    lock.unlock();
    std::optional<ResolverReply> reply;
    try {
      reply = AskResolver(resolver_.urlTemplate, songId, resolver_.bitRate);
    } catch (const std::bad_alloc&) {
      // The song asks again at its turn, where running out of memory fails that song alone.
    }
    lock.lock();
    reply_ = std::move(reply);
    slot_ = Slot::kAnswered;
    changed_.notify_all();
  }
}

}  // namespace velbrook
