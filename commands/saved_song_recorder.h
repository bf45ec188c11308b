#pragma once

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
class SavedSongRecorder {
 public:
  // Whether `folder` has a record to keep.
  static bool FolderHasRecord(const Text& folder);

  // Takes the folder's FolderRecordLock and reads its record; null, with the reason in UTF-8 in
  // `error`, when another run holds it or the record cannot be used (it is then left as it is).
  static std::unique_ptr<SavedSongRecorder> Open(const Text& folder, const Text& playlistId,
                                                 std::string* error);

  // Records the song saved as `song.file` (SavedSongRecord) and writes the record; the error in UTF-8,
  // empty when it was written or there was nothing to record. Calls may come from several threads.
  std::string Saved(const ListedSong& song);

 private:
  SavedSongRecorder(std::unique_ptr<FolderRecordLock> lock, Text folder, Text playlistId,
                    FolderRecord record);

  std::unique_ptr<FolderRecordLock> lock_;
  const Text folder_;
  const Text playlistId_;
  std::mutex mutex_;
  FolderRecord record_;  // as written
};

}  // namespace velbrook
