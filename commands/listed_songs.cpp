/*
 * Builds a sync's view of the fetched list from the window's items and the fetch's records, and
 * turns a song that was saved into the entry the folder record keeps for it.
 */
#include "commands/listed_songs.h"

#include <algorithm>

#include "commands/song_id.h"
#include "commands/window_operations.h"

namespace velbrook {

std::string ListedSongId(const WindowOperations& window, int index) {
  const std::int64_t id = window.ListItemValue(index);
  // 0 and below are no song's: the page wrote no usable number.
  return id == kUnusableSongId || id <= 0 ? std::string() : std::to_string(id);
}

std::vector<ListedSong> ListedSongsOf(const WindowOperations& window, const SongRecords& records,
                                      const NameTemplate& nameTemplate) {
  std::vector<ListedSong> songs;
  const int count = window.ListCount();
  for (int i = 0; i < count; ++i) {
    const Text line = window.ListItemText(i);
    const auto at = static_cast<std::size_t>(i);
    // Records shorter than the list leave the later items with an empty record, so their album and
    // track fall back to its defaults.
    const SongRecord record = at < records.songs.size() ? records.songs[at] : SongRecord{};
    ListedSong song;
    song.position = i + 1;
    song.id = ListedSongId(window, i);
    song.file = nameTemplate.RenderFile(NameFieldsOf(line, record, i + 1));
    song.line = line;
    song.album = record.album;
    song.track = record.track;
    songs.push_back(std::move(song));
  }
  return songs;
}

std::optional<RecordedSong> SavedSongRecord(const FolderRecord& record, const ListedSong& listed,
                                            const Text& playlistId, bool recordedFileExists) {
  if (listed.id.empty()) return std::nullopt;
  RecordedSong song;
  if (const RecordedSong* recorded = record.Find(listed.id)) {
    // A different recorded file that still exists keeps the song; when that file is gone or is the
    // same file, the entry is taken over.
    if (recorded->file != listed.file && recordedFileExists) return std::nullopt;
    song = *recorded;
  }
  song.id = listed.id;
  song.file = listed.file;
  // The file is written in place, so no move is under way; earlier playlists stay and `playlistId`
  // is added once, e.g. {"7"} saved under "9" gives {"7", "9"}.
  song.previous.clear();
  if (std::find(song.playlists.begin(), song.playlists.end(), playlistId) == song.playlists.end())
    song.playlists.push_back(playlistId);
  song.line = listed.line;
  song.album = listed.album;
  song.track = listed.track;
  return song;
}

}  // namespace velbrook
