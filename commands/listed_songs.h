#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands/folder_record.h"
#include "commands/name_template.h"
#include "commands/song_record.h"
#include "commands/sync_plan.h"

namespace velbrook {

class WindowOperations;

// The song id of the list item `index` as the record keeps it: its digits; empty when it has none a
// request could carry.
std::string ListedSongId(const WindowOperations& window, int index);

// The songs of the fetched list as a sync sees them, in list order, each file named by `nameTemplate`.
// `records` are the fetch's, by list index.
std::vector<ListedSong> ListedSongsOf(const WindowOperations& window, const SongRecords& records,
                                      const NameTemplate& nameTemplate);

// What `save` records of a song it saved as `file` into a folder with a record: the song of `listed`'s
// id with `playlistId` among its playlists. nullopt when there is nothing to record: no id, or the
// record has the song at another file that still exists (it stays the song's; the new one is the
// user's to keep or remove).
std::optional<RecordedSong> SavedSongRecord(const FolderRecord& record, const ListedSong& listed,
                                            const Text& playlistId, bool recordedFileExists);

}  // namespace velbrook
