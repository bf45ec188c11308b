/*
 * Rewrites a saved song's tag on a copy named with kPartialSuffix, then renames the copy over the
 * song.
 */
#include "commands/retag_song.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/code_page.h"
#include "commands/song_file_name.h"
#include "commands/staging_file.h"

namespace velbrook {

std::string RetagSong(const Text& path, const SongTag& tag) {
  bool ok = false;
  const std::string native = TextToUtf8(path, &ok);
  const Text staged = path + kPartialSuffix;
  bool stagedOk = false;
  const std::string stagedNative = TextToUtf8(staged, &stagedOk);
  // Both names must convert, so that the copy and the rename below use matching native names.
  if (!ok || !stagedOk) return "the song's name is not GB18030";
  std::error_code error;
  // A copy left by a rewrite cut short is replaced.
  if (!std::filesystem::copy_file(native, stagedNative, std::filesystem::copy_options::overwrite_existing,
                                  error)) {
    return "cannot copy the song to rewrite its tag: " + error.message();
  }
  const TagOutcome outcome = WriteSongTag(staged, tag);
  if (outcome != TagOutcome::kTagged) {
    (void)RemoveEntry(staged);  // the song itself is untouched
    // A file that is not MPEG gives no error: the song stays as it was and the copy is removed.
    return outcome == TagOutcome::kNotMpeg ? std::string() : std::string("the tag could not be rewritten");
  }
  // The copy takes the song's place only after its tag is written in full; until then, the song
  // itself is never touched.
  std::filesystem::rename(stagedNative, native, error);
  if (error) {
    (void)RemoveEntry(staged);
    return "cannot put the retagged song in place: " + error.message();
  }
  return {};
}

}  // namespace velbrook
