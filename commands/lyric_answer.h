#pragma once

#include <string>

#include "base/text.h"

namespace velbrook {

class JsonDocument;

// The path of the playlist host's lyric interface, before the song's id.
inline constexpr char kLyricPath[] = "/api/song/lyric?id=";
// What follows the id: every version of the lyrics and of their translation.
inline constexpr char kLyricQueryEnd[] = "&lv=-1&tv=-1";

// The address of the lyrics of song `songId` (its digits) on the playlist host.
Text HostLyricUrl(const Text& playlistHost, const std::string& songId);

// A `lyrics = URL` template with every "{id}" as the song's digits.
Text LyricUrlOfTemplate(const Text& urlTemplate, const std::string& songId);

// The values of a lyric answer that tell its lyrics, read out of the JSON document on the engine's
// thread. Texts are GB18030.
struct LyricAnswerValues {
  bool isObject = false;  // the answer is a JSON object
  Text code;              // "code" as text (the host's answers carry 200); empty when there is none
  Text lyrics;            // "lrc"."lyric", or "lyric" when it is a string (a resolver's answer)
  Text translation;       // "tlyric"."lyric", or "tlyric" when it is a string
  // The host's marks: "nolyric" (no lyrics), "uncollected" (none collected yet), "pureMusic" (music
  // without words), each when true.
  bool noLyricsMark = false;
  bool musicWithoutWordsMark = false;
};

// Parses `answer` into `document` and reads its values; isObject is false when it is no JSON object.
LyricAnswerValues ReadLyricAnswer(JsonDocument& document, const Text& answer);

enum class LyricsOutcome {
  kLyrics,
  kNone,               // no lyrics: a mark that says so, none in the answer, or lyrics without words
  kMusicWithoutWords,  // the service's mark or note for music without words
  kUnreadable,         // no JSON object, or a "code" other than 200: the request failed
};

struct Lyrics {
  LyricsOutcome outcome = LyricsOutcome::kNone;
  Text text;  // with kLyrics: the ".lrc" text, translation merged (MergeTranslation); GB18030
};

// What an answer's values give. Only kLyrics makes a ".lrc"; the others leave a song without one, and
// none of them fails the song.
Lyrics LyricsOfAnswer(const LyricAnswerValues& values);

}  // namespace velbrook
