#pragma once

#include <string>
#include <vector>

#include "base/text.h"

namespace velbrook {

inline constexpr char kPlaylistFileExtension[] = ".m3u8";

// One song of the playlist file. Texts are GB18030.
struct PlaylistEntry {
  int durationSeconds = -1;  // -1 when unknown
  Text line;                 // the list line, the title that players show
  Text fileName;             // the song's file, relative to the folder
};

// The playlist file's content in UTF-8: "#EXTM3U", then per entry "#EXTINF:seconds,line" and the
// file's name, each line ending in a line feed. A control character or line end in a line (C0, DEL,
// C1 with NEXT LINE, LINE and PARAGRAPH SEPARATOR) becomes "_", so that an entry stays two lines, and a name
// that begins with "#" is written "./#...", so that no player takes it for a comment.
std::string PlaylistFileText(const std::vector<PlaylistEntry>& entries);

// Writes "<playlistId>.m3u8" into `folder`, replacing the file of an earlier run only once the new one
// is complete, so that a player never reads half of it. False when it cannot be written (or the id is
// not a playlist id); an earlier file then stays as it was.
bool WritePlaylistFile(const Text& folder, const Text& playlistId, const std::vector<PlaylistEntry>& entries);

}  // namespace velbrook
