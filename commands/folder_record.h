#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/text.h"

namespace velbrook {

// Where a folder keeps the record of what was synced into it, relative to the folder.
inline constexpr char kRecordFolder[] = ".velbrook";
inline constexpr char kRecordFile[] = ".velbrook/state.json";
// The layout of the record that this program writes; a record of another version is not read.
inline constexpr int kRecordVersion = 1;

// One song of the record. Texts are GB18030; paths are relative to the folder, "/" between parts.
struct RecordedSong {
  std::string id;  // the song id's exact digits
  // Where the song's file is, or is being put; empty when the song has no file.
  Text file;
  // While a move is under way: where the file was before it. The record names the new place before
  // the file moves, so that a run cut short in between finds the file at one of the two.
  Text previous;
  std::vector<Text> playlists;  // the ids of the playlists synced into the folder that list it
  Text line;                    // the list line, album and track the song had when recorded
  Text album;
  int track = 0;

  bool operator==(const RecordedSong&) const = default;
};

// Every song the folder's record holds: each id once, and each path the file or previous place of
// one song at most.
class FolderRecord {
 public:
  // In the order first recorded.
  const std::vector<RecordedSong>& Songs() const { return songs_; }

  // The song of this id; null when it is not recorded.
  const RecordedSong* Find(const std::string& id) const;

  // Puts `song` in the place of the song of its id, or adds it. Its file and previous place are its
  // own from now on: any other song that names one of them as its file or previous place loses it.
  void Put(const RecordedSong& song);

  // Takes the song of this id out of the record.
  void Remove(const std::string& id);

  bool operator==(const FolderRecord& other) const { return songs_ == other.songs_; }

 private:
  void Unclaim(const Text& path, const std::string& keeperId);
  void Reindex();

  std::vector<RecordedSong> songs_;
  std::unordered_map<std::string, std::size_t> byId_;
  std::unordered_map<Text, std::size_t> byPath_;  // every file and previous place
};

enum class RecordStatus {
  kOk,
  kDamaged,         // not JSON, or not the record's layout: left as it is, never written over
  kUnknownVersion,  // written by a version of this program that knows a layout this one does not
  kUnreadable,      // the file system refused to read or write it
};

struct RecordRead {
  FolderRecord record;  // empty when the status is not kOk
  RecordStatus status = RecordStatus::kOk;
  std::string error;  // in UTF-8, for the user; empty when kOk
};

// The record as JSON text (UTF-8), as WriteFolderRecord writes it; empty when a text in it is not
// GB18030.
std::string FolderRecordJson(const FolderRecord& record);

// The record that JSON text holds, checked: ids of digits, each once; paths within the folder, none
// named by two songs; playlists of digits and "-"; a track of 0 or more.
RecordRead ParseFolderRecord(const std::string& json);

// The record of `folder`: an empty record when it has none yet.
RecordRead ReadFolderRecord(const Text& folder);

// Writes the record of `folder` so that any moment of a crash or power loss leaves either the record
// that was there or this one, whole: a new file in the record's folder, flushed to the disk, renamed
// over the old one, and the folder's entry flushed too. Creates the record's folder when missing.
// The error in UTF-8, empty on success. Writers hold the folder's FolderRecordLock, whose taking clears
// away what writers cut short left behind.
std::string WriteFolderRecord(const Text& folder, const FolderRecord& record);

// Whether `path` names a place inside a folder: relative, no empty part, no "." or "..", no control
// characters, valid GB18030.
bool IsPathWithinFolder(const Text& path);

}  // namespace velbrook
