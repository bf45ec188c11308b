#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/text.h"
#include "commands/lyric_answer.h"
#include "commands/lyrics_file.h"

namespace velbrook {

// Where a run asks for its songs' lyrics: a `lyrics = URL` template with {id}, or else the playlist
// host's lyric interface.
struct LyricsSource {
  Text playlistHost;
  Text urlTemplate;  // ASCII; empty for the playlist host's interface
};

// A lyric answer is a few kilobytes; a translated one of a long song stays far below this.
inline constexpr std::uint64_t kMaxLyricAnswerBytes = std::uint64_t{4} << 20;
inline constexpr std::chrono::milliseconds kLyricTimeLimit = std::chrono::seconds(30);

// The address of the lyrics of song `songId` (its digits).
Text LyricsAddress(const LyricsSource& source, const std::string& songId);

// Reads a lyric answer's values; nullopt when the reading failed. The command line's run reads them
// on the thread that owns the script engine.
using LyricReading = std::function<std::optional<LyricAnswerValues>(const Text& answer)>;

// The lyrics of song `songId`: a whole success answer within kMaxLyricAnswerBytes and
// kLyricTimeLimit, read with `read`. No answer, an error status or an answer that cannot be read
// gives kUnreadable; lyrics never fail a song.
Lyrics FetchLyrics(const LyricsSource& source, const std::string& songId, const LyricReading& read);

}  // namespace velbrook

namespace velbrook {

// The lyrics of one song of a run, fetched once, whichever asks first: its tag before the song takes
// its name, or its ".lrc" after. Without a source the song has none.
class SongLyrics {
 public:
  SongLyrics(const LyricsSource* source, std::string songId, LyricReading read)
      : source_(source), songId_(std::move(songId)), read_(std::move(read)) {}

  // The ".lrc" text; empty when the song has none.
  const Text& Get();

  // Writes the ".lrc" beside the song at `songPath`, never replacing a file; kWritten also when there
  // is nothing to write.
  LyricsFileOutcome WriteBeside(const Text& songPath);

 private:
  const LyricsSource* source_;
  std::string songId_;
  LyricReading read_;
  std::optional<Text> text_;
};

}  // namespace velbrook
