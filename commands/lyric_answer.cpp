/*
 * Builds lyric request addresses and turns a lyric answer into an outcome in two steps.
 * ReadLyricAnswer parses the JSON once and copies the code, the lyric texts and the marks into
 * LyricAnswerValues. LyricsOfAnswer then decides from those values alone, without the document.
 * The tests run in a fixed order: unreadable first, then music without words, then no lyrics, and
 * only then lyrics with the translation merged.
 */
#include "commands/lyric_answer.h"

#include "commands/lrc_text.h"
#include "json/json_document.h"

namespace velbrook {
namespace {

constexpr char kIdField[] = "{id}";
constexpr char kSuccessCode[] = "200";
constexpr char kTrue[] = "true";

// The text at `objectPath`."lyric" when that is an object, else the text at `objectPath` when it is
// a string.
Text LyricText(const JsonDocument& document, const Text& objectPath) {
  const JsonType type = document.GetType(objectPath);
  if (type == JsonType::kObject) {
    const Text inner = objectPath + ".lyric";
    // An object without a string "lyric" gives empty text, which lets ReadLyricAnswer fall back
    // from "lrc" to "lyric".
    return document.GetType(inner) == JsonType::kString ? document.GetText(inner) : Text();
  }
  return type == JsonType::kString ? document.GetText(objectPath) : Text();
}

// Whether the member is the value true; a string "true" is no mark.
bool IsTrue(const JsonDocument& document, const Text& member) {
  // Only a member of type kOther whose text reads "true" counts; a string or number with that text
  // does not.
  return document.GetType(member) == JsonType::kOther && document.GetText(member) == kTrue;
}

}  // namespace

Text HostLyricUrl(const Text& playlistHost, const std::string& songId) {
  return "http://" + playlistHost + kLyricPath + songId + kLyricQueryEnd;
}

Text LyricUrlOfTemplate(const Text& urlTemplate, const std::string& songId) {
  Text url;
  const Text field = kIdField;
  std::size_t begin = 0;
  for (std::size_t at; (at = urlTemplate.find(field, begin)) != std::string::npos; begin = at + field.size())
    url += urlTemplate.substr(begin, at - begin) + songId;
  return url + urlTemplate.substr(begin);
}

LyricAnswerValues ReadLyricAnswer(JsonDocument& document, const Text& answer) {
  LyricAnswerValues values;
  // A failed parse or a non-object top level leaves every field at its default, which
  // LyricsOfAnswer reads as kUnreadable.
  if (!document.Parse(answer) || document.GetType() != JsonType::kObject) return values;
  values.isObject = true;
  // A code of any other type is ignored and leaves code empty, and LyricsOfAnswer lets an empty
  // code through as success.
  if (document.GetType("code") == JsonType::kNumber || document.GetType("code") == JsonType::kString)
    values.code = document.GetText("code");
  values.lyrics = LyricText(document, "lrc");
  if (values.lyrics.empty()) values.lyrics = LyricText(document, "lyric");
  values.translation = LyricText(document, "tlyric");
  values.noLyricsMark = IsTrue(document, "nolyric") || IsTrue(document, "uncollected");
  values.musicWithoutWordsMark = IsTrue(document, "pureMusic");
  return values;
}

Lyrics LyricsOfAnswer(const LyricAnswerValues& values) {
  Lyrics lyrics;
  if (!values.isObject || (!values.code.empty() && values.code != kSuccessCode)) {
    lyrics.outcome = LyricsOutcome::kUnreadable;
  } else if (values.musicWithoutWordsMark || IsMusicWithoutWordsNote(values.lyrics)) {
    lyrics.outcome = LyricsOutcome::kMusicWithoutWords;
  } else if (values.noLyricsMark || !HasLyricWords(values.lyrics)) {
    lyrics.outcome = LyricsOutcome::kNone;
  } else {
    lyrics.outcome = LyricsOutcome::kLyrics;
    lyrics.text = MergeTranslation(values.lyrics, values.translation);
  }
  return lyrics;
}

}  // namespace velbrook
