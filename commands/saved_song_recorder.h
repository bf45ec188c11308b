#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/text.h"
#include "commands/folder_record.h"
#include "commands/folder_record_lock.h"
#include "commands/sync_plan.h"

namespace velbrook {

// Keeps the record of a folder that has one up to date with the songs that `save` saves into it, so
// that a later sync knows their files. It never renames or moves anything.
//
// Each write replaces the whole record, so its cost grows with the folder (about 7 ms at 1,000 songs,
// 70 ms at 10,000): writing after every song would make a large folder's run quadratic. A song is
// therefore written at once unless the last write ended less than kWriteSpacing times its own length
// ago; the songs held back go with the next write or with Flush. The record's writes thus take at most
// about a tenth of a run, and a small record is still written after nearly every song.
class SavedSongRecorder {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr int kWriteSpacing = 10;

  // Whether `folder` has a record to keep.
  static bool FolderHasRecord(const Text& folder);

  // Takes the folder's FolderRecordLock and reads its record; null, with the reason in UTF-8 in
  // `error`, when another run holds it or the record cannot be used (it is then left as it is).
  // `clock` tells the time; the steady clock when empty.
  static std::unique_ptr<SavedSongRecorder> Open(const Text& folder, const Text& playlistId,
                                                 std::string* error, Clock clock = {});

  // Records the song saved as `song.file` (SavedSongRecord) and writes the record when a write is
  // due; the error in UTF-8, empty when it was written, held back or there was nothing to record.
  // Calls may come from several threads.
  std::string Saved(const ListedSong& song);

  // Writes the songs held back, if any; the error in UTF-8, empty when there was nothing to write.
  std::string Flush();

 private:
  SavedSongRecorder(std::unique_ptr<FolderRecordLock> lock, Text folder, Text playlistId, FolderRecord record,
                    Clock clock);
  // Writes `record_` when it differs from what was written. The caller holds mutex_.
  std::string WriteHeld();

  std::unique_ptr<FolderRecordLock> lock_;
  const Text folder_;
  const Text playlistId_;
  const Clock clock_;
  std::mutex mutex_;
  FolderRecord record_;  // with every song saved so far
  bool held_ = false;    // record_ holds songs not yet written
  std::chrono::steady_clock::time_point lastWriteEnd_{};
  std::chrono::steady_clock::duration lastWriteLength_{};
};

}  // namespace velbrook
