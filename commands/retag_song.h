#pragma once

#include <string>

#include "base/text.h"
#include "commands/song_tag.h"

namespace velbrook {

// Rewrites the tag of the saved song at `path` with `tag` (WriteSongTag) on a copy beside it, which
// then takes the song's place, so that a failure or a crash halfway leaves the song as it was. A file
// that is no MPEG audio stays as it is. The error in UTF-8, empty on success.
std::string RetagSong(const Text& path, const SongTag& tag);

}  // namespace velbrook
