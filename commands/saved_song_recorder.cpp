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
                                                           std::string* error) {
  std::unique_ptr<FolderRecordLock> lock = FolderRecordLock::Take(folder, error);
  if (!lock) return nullptr;
  RecordRead read = ReadFolderRecord(folder);
  if (read.status != RecordStatus::kOk) {
    *error = std::string("the folder's record ") + kRecordFile + " cannot be used (" + read.error +
             "); it is left as it is";
    return nullptr;
  }
  return std::unique_ptr<SavedSongRecorder>(
      new SavedSongRecorder(std::move(lock), folder, playlistId, std::move(read.record)));
}

SavedSongRecorder::SavedSongRecorder(std::unique_ptr<FolderRecordLock> lock, Text folder, Text playlistId,
                                     FolderRecord record)
    : lock_(std::move(lock)),
      folder_(std::move(folder)),
      playlistId_(std::move(playlistId)),
      record_(std::move(record)) {}

std::string SavedSongRecorder::Saved(const ListedSong& song) {
  const std::lock_guard lock(mutex_);
  const RecordedSong* recorded = song.id.empty() ? nullptr : record_.Find(song.id);
  const bool recordedFileExists =
      recorded != nullptr && !recorded->file.empty() && PathExists(folder_ + kSeparator + recorded->file);
  const std::optional<RecordedSong> entry = SavedSongRecord(record_, song, playlistId_, recordedFileExists);
  if (!entry) return {};
  FolderRecord next = record_;
  next.Put(*entry);
  if (next == record_) return {};
  std::string error = WriteFolderRecord(folder_, next);
  if (error.empty()) record_ = std::move(next);
  return error;
}

}  // namespace velbrook
