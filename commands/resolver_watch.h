#pragma once

#include <chrono>
#include <climits>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "commands/resolver_answer.h"

namespace velbrook {

// Why a run ended before its list did: its resolver cannot work, which is a setting's fault and no
// song's.
enum class EarlyEnd {
  kNone,
  kUnknownHost,  // the resolver's host name does not resolve
  kRefused,      // the resolver's address is no request that can be made
  kUnreachable,  // the first songs that asked the resolver could none of them reach it
};

// Decides when a run ends early because its resolver cannot work: at a song whose resolver host name
// does not resolve or whose resolver address is refused, and at the kUnreachableSongs-th of the first
// songs that ask the resolver when none of them reached it. The song that ends the run is its last;
// the songs after it are not tried. Songs may end in any order and on any thread: the verdict is the
// one that a run of one song at a time, in list order, comes to.
class ResolverWatch {
 public:
  static constexpr int kUnreachableSongs = 5;

  // For a run over `songs` songs. Nothing allocates later, so that a song can be recorded on every
  // way out of it.
  explicit ResolverWatch(int songs);
  // How often a song that waits for the verdict asks whether to stop.
  static constexpr std::chrono::milliseconds kStopCheckInterval{100};

  // Before the song `index` is taken up, in list order: whether it is. A song past the song that ends
  // the run is not; one that follows the first kUnreachableSongs songs that ask the resolver waits
  // until one of those has reached it or the run has ended. `asks`: whether the song asks the
  // resolver at all (one without a usable id does not). `shouldStop` is asked while it waits, every
  // kStopCheckInterval; false when it says stop.
  bool MayTakeUp(int index, bool asks, const std::function<bool()>& shouldStop);

  // How the resolver step of the song `index` went: once per song taken up, as soon as it reached the
  // resolver or else when it ends; nullopt for a song that never asked it.
  void Record(int index, std::optional<ResolverContact> contact);

  // Whether the song `index` lies past the song that ends the run: it is not tried, and one under way
  // is abandoned.
  bool IsPastEnd(int index);

  // Waits until the songs before `index` have all been recorded, so that whether the song lies past
  // the end is known for good; false when `shouldStop` says stop first. Asked every
  // kStopCheckInterval while it waits.
  bool AwaitSongsBefore(int index, const std::function<bool()>& shouldStop);

  // Why the run ended early, if it did; and the index of its last song then.
  EarlyEnd End();
  int LastSong();

 private:
  void Advance();
  void EndAt(int index, EarlyEnd why);
  bool PastEnd(int index) const;
  bool Settled() const;

  std::mutex mutex_;
  std::condition_variable changed_;
  // How each song's resolver step went, by list index, while the list-order verdict has not looked
  // at it: kOpen until it is recorded, kNotAsked for a song that asked no resolver.
  static constexpr int kOpen = -1;
  static constexpr int kNotAsked = -2;
  std::vector<int> ended_;
  int next_ = 0;  // the first song in list order that the verdict has not looked at
  int unreachableInRow_ = 0;
  bool reached_ = false;          // a song in list order before `next_` reached the resolver
  std::vector<int> firstAskers_;  // the first kUnreachableSongs songs that ask the resolver
  bool firstAskerReached_ = false;
  int endsAt_ = INT_MAX;  // the song that ends the run
  EarlyEnd why_ = EarlyEnd::kNone;
  // The first song that ended the run by itself (name, refusal): no later song is taken up, even
  // before the verdict has come that far.
  int stopsBy_ = INT_MAX;
  EarlyEnd stopsWhy_ = EarlyEnd::kNone;
};

}  // namespace velbrook
