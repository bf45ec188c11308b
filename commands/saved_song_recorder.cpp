/*
 * Keeps a folder's record up to date as songs are saved, and holds the folder's record lock for as
 * long as the recorder lives. Saved puts each changed entry into the record in memory under mutex_
 * and writes the whole record only when the spacing rule allows it. WriteHeld does every write and
 * times it with clock_. Flush writes whatever is still held.
 */
#include "commands/saved_song_recorder.h"

#include <utility>

#include "base/local_file.h"
#include "commands/listed_songs.h"

namespace velbrook {

constexpr char kSeparator = '/';

bool SavedSongRecorder::FolderHasRecord(const Text& folder) {
  return PathExists(folder + kSeparator + kRecordFile);
}

std::unique_ptr<SavedSongRecorder> SavedSongRecorder::Open(const Text& folder, const Text& playlistId,
                                                           std::string* error, Clock clock) {
  std::unique_ptr<FolderRecordLock> lock = FolderRecordLock::Take(folder, error);
  if (!lock) return nullptr;
  RecordRead read = ReadFolderRecord(folder);
  if (read.status != RecordStatus::kOk) {
    *error = std::string("the folder's record ") + kRecordFile + " cannot be used (" + read.error +
             "); it is left as it is";
    return nullptr;
  }
  // An empty clock falls back to the steady clock, so clock_ is always callable.
  if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
  return std::unique_ptr<SavedSongRecorder>(
      new SavedSongRecorder(std::move(lock), folder, playlistId, std::move(read.record), std::move(clock)));
}

SavedSongRecorder::SavedSongRecorder(std::unique_ptr<FolderRecordLock> lock, Text folder, Text playlistId,
                                     FolderRecord record, Clock clock)
    : lock_(std::move(lock)),
      folder_(std::move(folder)),
      playlistId_(std::move(playlistId)),
      clock_(std::move(clock)),
      record_(std::move(record)) {}

std::string SavedSongRecorder::Saved(const ListedSong& song) {
  const std::lock_guard lock(mutex_);
  // A song without an id is never looked up, so SavedSongRecord sees no earlier entry for it.
  const RecordedSong* recorded = song.id.empty() ? nullptr : record_.Find(song.id);
  const bool recordedFileExists =
      recorded != nullptr && !recorded->file.empty() && PathExists(folder_ + kSeparator + recorded->file);
  const std::optional<RecordedSong> entry = SavedSongRecord(record_, song, playlistId_, recordedFileExists);
  if (!entry) return {};
  // An entry equal to the one recorded leaves the record unchanged and marks nothing as held.
  if (recorded != nullptr && *recorded == *entry) return {};
  record_.Put(*entry);
  held_ = true;
  // Suppose the last write took 7 ms and ended 50 ms ago: 50 < 10 × 7 = 70, so the song is held
  // back. Before any write, both figures are zero, so the first song is written at once.
  if (clock_() - lastWriteEnd_ < kWriteSpacing * lastWriteLength_) return {};
  return WriteHeld();
}

std::string SavedSongRecorder::Flush() {
  const std::lock_guard lock(mutex_);
  return WriteHeld();
}

std::string SavedSongRecorder::WriteHeld() {
  if (!held_) return {};
  const std::chrono::steady_clock::time_point start = clock_();
  std::string error = WriteFolderRecord(folder_, record_);
  // The timing is taken after a failed write as well, so a failing write also spaces out the next
  // attempt.
  lastWriteEnd_ = clock_();
  lastWriteLength_ = lastWriteEnd_ - start;
  // A record that cannot be written stays held: a later write may carry it still.
  if (error.empty()) held_ = false;
  return error;
}

}  // namespace velbrook
