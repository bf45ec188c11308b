/*
 * Carries out the file work of one sync step inside a folder. Each path is joined to the folder
 * with '/', turned into UTF-8 and moved with MoveWithoutReplacing, and each failure becomes a
 * message that quotes the paths. For renames and moves, the target's folders are made first, then
 * the lyrics move, then the song. A failed song move sends the lyrics back.
 */
#include "commands/sync_moves.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/code_page.h"
#include "commands/lyrics_file.h"
#include "commands/staging_file.h"

namespace velbrook {
namespace {

constexpr char kSeparator = '/';

std::string Shown(const Text& path) {
  // Appended rather than "\"" + text: GCC 12's optimiser warns of an overlapping copy in the latter.
  std::string shown(1, '"');
  shown += TextToUtf8(path);
  shown += '"';
  return shown;
}

// Creates the folders that lead to `path`, inside `folder`.
std::string MakeFoldersTo(const Text& folder, const Text& path) {
  // A path with no separator lies in the folder itself, so nothing is created: "a.mp3" makes
  // nothing, while "x/y/a.mp3" makes folder/x/y.
  const std::size_t last = path.rfind(kSeparator);
  if (last == std::string::npos) return {};
  bool ok = false;
  const std::string native = TextToUtf8(folder + kSeparator + path.substr(0, last), &ok);
  if (!ok) return "cannot name the folder of " + Shown(path);
  std::error_code error;
  std::filesystem::create_directories(native, error);
  return error ? "cannot create the folder of " + Shown(path) + ": " + error.message() : std::string();
}

std::string Move(const Text& folder, const Text& from, const Text& to) {
  if (MoveWithoutReplacing(folder + kSeparator + from, folder + kSeparator + to)) return {};
  // errno is saved first, so building the message cannot change it.
  const int error = errno;
  return "cannot move " + Shown(from) + " to " + Shown(to) + ": " + std::strerror(error);
}

}  // namespace

std::string CarryOutSyncMove(const Text& folder, const SyncAction& action) {
  if (action.step == SyncStep::kKeep) {
    const Text lyricsTo = LyricsFileOf(action.from);
    // No lyrics, or lyrics already beside the song, need no move.
    return action.lyrics.empty() || action.lyrics == lyricsTo ? std::string()
                                                              : Move(folder, action.lyrics, lyricsTo);
  }
  if (action.step != SyncStep::kRename && action.step != SyncStep::kMove) return {};
  if (std::string error = MakeFoldersTo(folder, action.to); !error.empty()) return error;
  const Text lyricsTo = LyricsFileOf(action.to);
  const bool lyrics = !action.lyrics.empty() && action.lyrics != lyricsTo;
  // Lyrics go first, so a failure here leaves the song untouched.
  if (lyrics) {
    if (std::string error = Move(folder, action.lyrics, lyricsTo); !error.empty()) return error;
  }
  std::string error = Move(folder, action.from, action.to);
  if (!error.empty() && lyrics)
    (void)Move(folder, lyricsTo, action.lyrics);  // the song stays, and they with it
  return error;
}

}  // namespace velbrook
