#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "base/text.h"

namespace velbrook {

// The file names of a run's songs, taken in list order. Songs join the queue of their name in list
// order, and each waits for its turn until every earlier song of that name has left, so that the
// later of two songs of one name finds the earlier's file whichever worker comes first. Names that
// differ only in letter case are one name, as on the file systems that fold case (FAT, exFAT, NTFS,
// SMB shares), which fold it beyond ASCII too ("Émile" and "émile").
class NameTurns {
 public:
  // How often a song that waits for its turn asks whether to stop.
  static constexpr std::chrono::milliseconds kStopCheckInterval{100};

  // Puts the song `index` at the end of the queue of `path`'s name; gives the name's key.
  Text Join(const Text& path, int index);

  // Waits until no song joined before `index` is left in the queue of `key`; false when `shouldStop`
  // says so first. `shouldStop` is asked while waiting, every kStopCheckInterval, without the lock.
  bool WaitTurn(const Text& key, int index, const std::function<bool()>& shouldStop);

  // Leaves the queue, after its turn or before it. Allocates nothing, so that it can run on every way
  // out of a song.
  void Leave(const Text& key, int index) noexcept;

  // The name of `path` with its letter case folded, character for character, as the up-case tables
  // of those file systems do ("Σ" and "ς" both as "σ").
  static Text Key(const Text& path);

 private:
  bool IsFirst(const Text& key, int index) const;

  std::mutex mutex_;
  std::condition_variable left_;
  std::map<Text, std::vector<int>> queues_;  // the songs of each name not yet ended, in list order
};

}  // namespace velbrook
