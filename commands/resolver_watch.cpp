/*
 * Songs record their resolver contact in ended_ in any order, and Advance replays those records in
 * list order from next_, so that the verdict is the one a run of one song at a time would reach.
 * stopsBy_ marks the first name or refusal failure as soon as it is recorded, so that later songs
 * stop being taken up before the in-order walk gets that far; endsAt_ holds the in-order verdict.
 * mutex_ guards all the state, and each Record wakes every waiter on changed_.
 */
#include "commands/resolver_watch.h"

#include <algorithm>

namespace velbrook {
namespace {

// Only a name that does not resolve or a refused address ends a run by itself; every other
// contact, unreachable included, is left to the count in Advance.
EarlyEnd EndOf(ResolverContact contact) {
  switch (contact) {
    case ResolverContact::kNameNotResolved:
      return EarlyEnd::kUnknownHost;
    case ResolverContact::kRefused:
      return EarlyEnd::kRefused;
    default:
      return EarlyEnd::kNone;
  }
}

}  // namespace

// A negative count is taken as zero songs.
ResolverWatch::ResolverWatch(int songs) : ended_(static_cast<std::size_t>(std::max(songs, 0)), kOpen) {
  // Reserved here, so that the push_back in MayTakeUp never allocates.
  firstAskers_.reserve(kUnreachableSongs);
}

bool ResolverWatch::MayTakeUp(int index, bool asks, const std::function<bool()>& shouldStop) {
  std::unique_lock lock(mutex_);
  // Once kUnreachableSongs askers are taken up and none has settled whether the resolver works,
  // each further song waits here, whether it asks the resolver or not.
  while (!PastEnd(index) && firstAskers_.size() >= kUnreachableSongs && !Settled()) {
    // The wait ends early when the song falls past the end or the question is settled; otherwise
    // the lock is released while shouldStop runs, so Record is never held up by it.
    if (changed_.wait_for(lock, kStopCheckInterval, [&] { return PastEnd(index) || Settled(); })) break;
    lock.unlock();
    const bool stop = shouldStop();
    lock.lock();
    if (stop) return false;
  }
  if (PastEnd(index)) return false;
  if (asks && firstAskers_.size() < kUnreachableSongs) firstAskers_.push_back(index);
  return true;
}

void ResolverWatch::Record(int index, std::optional<ResolverContact> contact) {
  {
    const std::lock_guard lock(mutex_);
    const auto at = static_cast<std::size_t>(index);
    // An index that the in-order walk has passed, or one outside the list, is ignored too.
    if (index < next_ || at >= ended_.size() || ended_[at] != kOpen) return;  // once per song
    const bool firstAsker = std::find(firstAskers_.begin(), firstAskers_.end(), index) != firstAskers_.end();
    // A reach by any first asker lets the waiting songs go at once, before the in-order walk gets
    // to it.
    if (contact == ResolverContact::kReached && firstAsker) firstAskerReached_ = true;
    const EarlyEnd why = contact ? EndOf(*contact) : EarlyEnd::kNone;
    // stopsBy_ only ever moves down: with songs 7 and 3 both refused, in either order, it ends at
    // 3.
    if (why != EarlyEnd::kNone && index < stopsBy_) {
      stopsBy_ = index;
      stopsWhy_ = why;
    }
    ended_[at] = contact ? static_cast<int>(*contact) : kNotAsked;
    Advance();
  }
  changed_.notify_all();
}

bool ResolverWatch::IsPastEnd(int index) {
  const std::lock_guard lock(mutex_);
  return PastEnd(index);
}

bool ResolverWatch::AwaitSongsBefore(int index, const std::function<bool()>& shouldStop) {
  std::unique_lock lock(mutex_);
  // The end can only come earlier: a song past it stays past it.
  const auto known = [&] { return next_ >= index || why_ != EarlyEnd::kNone || PastEnd(index); };
  while (!known()) {
    if (changed_.wait_for(lock, kStopCheckInterval, known)) break;
    lock.unlock();
    const bool stop = shouldStop();
    lock.lock();
    if (stop) return false;
  }
  return true;
}

EarlyEnd ResolverWatch::End() {
  const std::lock_guard lock(mutex_);
  // The in-order verdict comes first; stopsWhy_ is reported only while that verdict has not come.
  if (why_ != EarlyEnd::kNone) return why_;
  return stopsWhy_;
}

int ResolverWatch::LastSong() {
  const std::lock_guard lock(mutex_);
  return std::min(endsAt_, stopsBy_);
}

void ResolverWatch::Advance() {
  // Stops at the first unrecorded song, so a record counts only once every song before it is in.
  while (why_ == EarlyEnd::kNone && static_cast<std::size_t>(next_) < ended_.size()) {
    const int state = ended_[static_cast<std::size_t>(next_)];
    if (state == kOpen) return;
    const std::optional<ResolverContact> contact =
        state == kNotAsked ? std::nullopt
                           : std::optional<ResolverContact>(static_cast<ResolverContact>(state));
    if (contact == ResolverContact::kReached) {
      reached_ = true;
    } else if (contact && EndOf(*contact) != EarlyEnd::kNone) {
      EndAt(next_, EndOf(*contact));
    } else if (contact == ResolverContact::kUnreachable && !reached_ &&
               ++unreachableInRow_ == kUnreachableSongs) {
      EndAt(next_, EarlyEnd::kUnreachable);
    }
    ++next_;
  }
}

void ResolverWatch::EndAt(int index, EarlyEnd why) {
  endsAt_ = index;
  why_ = why;
}

// Strictly past: the song that ends the run is itself taken up.
bool ResolverWatch::PastEnd(int index) const { return index > endsAt_ || index > stopsBy_; }

bool ResolverWatch::Settled() const { return firstAskerReached_ || reached_ || why_ != EarlyEnd::kNone; }

}  // namespace velbrook
