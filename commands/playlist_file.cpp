#include "commands/playlist_file.h"

#include <algorithm>

#include "base/code_page.h"
#include "commands/control_characters.h"
#include "commands/replace_file.h"

namespace velbrook {
namespace {

constexpr char kHeaderLine[] = "#EXTM3U\n";
constexpr char kEntryPrefix[] = "#EXTINF:";
constexpr char kCommentStart = '#';
constexpr char kSameFolderPrefix[] = "./";

// The text in UTF-8 with its control characters and line ends as "_".
std::string OneLine(const Text& text) { return ReplaceControls(TextToUtf8(text), '_'); }

// Playlist ids are numbers, so the file's name can hold nothing but digits and a minus sign.
bool IsPlaylistId(const Text& id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
}

}  // namespace

std::string PlaylistFileText(const std::vector<PlaylistEntry>& entries) {
  std::string text = kHeaderLine;
  for (const PlaylistEntry& entry : entries) {
    text += kEntryPrefix + std::to_string(entry.durationSeconds < 0 ? -1 : entry.durationSeconds) + "," +
            OneLine(entry.line) + "\n";
    const std::string name = OneLine(entry.fileName);
    text += (name.starts_with(kCommentStart) ? kSameFolderPrefix : "") + name + "\n";
  }
  return text;
}

bool WritePlaylistFile(const Text& folder, const Text& playlistId,
                       const std::vector<PlaylistEntry>& entries) {
  if (!IsPlaylistId(playlistId)) return false;
  bool utf8 = false;
  const std::string path = TextToUtf8(folder + "/" + playlistId + kPlaylistFileExtension, &utf8);
  if (!utf8) return false;
  return ReplaceFile(path, PlaylistFileText(entries));
}

}  // namespace velbrook
