/*
 * Names the lyrics file beside a song and writes it by staging. The whole UTF-8 content goes to
 * the path plus kPartialSuffix, and the staged file is then moved to the real name without
 * replacing anything.
 */
#include "commands/lyrics_file.h"

#include "base/code_page.h"
#include "base/local_file.h"
#include "commands/replace_file.h"
#include "commands/song_file_name.h"
#include "commands/staging_file.h"

namespace velbrook {

Text LyricsFileOf(const Text& songFile) {
  const Text ending = kSongExtension;
  if (songFile.ends_with(ending))
    return songFile.substr(0, songFile.size() - ending.size()) + kLyricsExtension;
  return songFile + kLyricsExtension;
}

LyricsFileOutcome WriteLyricsFile(const Text& path, const Text& lyrics) {
  // This early test spares the conversion and write; the move below still guards against a file
  // that appears in the meantime.
  if (PathExists(path)) return LyricsFileOutcome::kExists;
  bool ok = false;
  const std::string content = TextToUtf8(lyrics, &ok);
  const Text staged = path + kPartialSuffix;
  bool stagedOk = false;
  const std::string stagedPath = TextToUtf8(staged, &stagedOk);
  if (!ok || !stagedOk || path.empty() || !ReplaceFile(stagedPath, content))
    return LyricsFileOutcome::kFailed;
  if (MoveWithoutReplacing(staged, path)) return LyricsFileOutcome::kWritten;
  (void)RemoveEntry(staged);  // a left-over ".part" does no harm: the next write replaces it
  // A failed move with the name now taken means another file got there first, which is reported as
  // kExists rather than a failure.
  return PathExists(path) ? LyricsFileOutcome::kExists : LyricsFileOutcome::kFailed;
}

}  // namespace velbrook
