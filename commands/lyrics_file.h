#pragma once

#include "base/text.h"

namespace velbrook {

inline constexpr char kLyricsExtension[] = ".lrc";

// The lyrics file beside a song's file: its ".mp3" ending as ".lrc" (or ".lrc" added to a name
// without that ending). The name fits wherever the song's does, ".part" and all.
Text LyricsFileOf(const Text& songFile);

enum class LyricsFileOutcome {
  kWritten,
  kExists,  // a file of that name was there first and is kept as it was
  kFailed,  // nothing was written; no file of that name was made
};

// Writes `lyrics` (GB18030) in UTF-8 as the file `path`, staged as a song is: whole under the name with
// ".part", then given its name only if nothing has taken it, so that a player never reads half of it
// and an existing file is never replaced.
LyricsFileOutcome WriteLyricsFile(const Text& path, const Text& lyrics);

}  // namespace velbrook
