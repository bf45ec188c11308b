#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "commands/resolver_request.h"
#include "commands/resolver_template.h"

namespace velbrook {

// Asks the resolver for a song ahead of its turn, on a thread of its own, while the caller's thread
// does something else (downloads the song before it), so that the resolver's round trip and think
// time pass meanwhile. Only the request is made there: the caller reads the reply at the song's turn,
// on its own thread, which may be the only one that may read JSON. One song at a time. The thread
// touches nothing but the network, and has no WhileWaiting routine of its own.
class ResolverAhead {
 public:
  explicit ResolverAhead(const SongResolver& resolver);
  // Waits for a request under way, without the WhileWaiting routine; Drop() first keeps it running.
  ~ResolverAhead();
  ResolverAhead(const ResolverAhead&) = delete;
  ResolverAhead& operator=(const ResolverAhead&) = delete;

  // Starts asking for the song `songId` at the list index `index`. False when it cannot: a song asked
  // before has not been taken or dropped, or the system gives no thread; the song is then asked at
  // its turn.
  bool Ask(int index, std::int64_t songId);

  // The reply to the song at `index` with `songId`, once it has come, when that song was asked ahead;
  // nullopt when it was not, or its request ran out of memory. A reply to another song is dropped.
  // While it waits, this thread's WhileWaiting routine runs as during a transfer of its own.
  std::optional<ResolverReply> Take(int index, std::int64_t songId);

  // Drops a song asked ahead whose turn does not come: waits for its request, as Take does, and
  // forgets the reply. Nothing of it stays behind.
  void Drop();

 private:
  enum class Slot {
    kEmpty,     // no song asked ahead
    kAsked,     // a song asked, its reply still to come
    kAnswered,  // its reply has come and waits to be taken
  };

  void Work();
  void AwaitReply(std::unique_lock<std::mutex>& lock);

  const SongResolver resolver_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Slot slot_ = Slot::kEmpty;
  bool requested_ = false;  // asked, and not yet taken up by the thread
  bool ending_ = false;
  int index_ = -1;
  std::int64_t songId_ = 0;
  std::optional<ResolverReply> reply_;
  std::thread thread_;  // started by the first Ask
};

}  // namespace velbrook
