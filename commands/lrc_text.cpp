/*
 * Reads LRC lyrics into lines of leading time tags and words, then answers three things from them:
 * the original with each translated line placed after its timed counterpart, whether any line
 * carries words, and whether the only worded line is the service's note for music without words.
 * Lines holding tags of another kind and blank lines never count as words.
 */
#include "commands/lrc_text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"

namespace velbrook {
namespace {

constexpr std::size_t kMaxMinuteDigits = 3;
constexpr std::size_t kSecondDigits = 2;
constexpr std::size_t kMaxFractionDigits = 3;
constexpr std::int64_t kMsPerSecond = 1000;
constexpr std::int64_t kSecondsPerMinute = 60;
constexpr char kBlank[] = " \t\r";
// What the service writes as the only line of a song without words, spaces taken out and commas
// written full-width.
constexpr std::string_view kMusicWithoutWordsNotes[] = {"纯音乐，请欣赏", "纯音乐，请您欣赏",
                                                        "此歌曲为没有填词的纯音乐，请您欣赏"};

struct TimeTag {
  Text text;  // "[01:02.30]"
  std::int64_t ms = 0;
};

struct LrcLine {
  Text raw;  // as given, without its line end
  std::vector<TimeTag> tags;
  Text words;  // what follows the time tags
};

// Reads from `least` to `most` digits at `*at`, moving it past them; their value, or nullopt.
std::optional<std::int64_t> Digits(const Text& text, std::size_t* at, std::size_t least, std::size_t most) {
  std::size_t read = 0;
  std::int64_t value = 0;
  // Stops at `most` digits even when more follow, so a longer run leaves `at` inside it and the
  // caller's next character check fails.
  while (read < most && *at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    value = value * 10 + (text[*at] - '0');
    ++*at;
    ++read;
  }
  if (read < least) return std::nullopt;
  return value;
}

// The time tag at `at` ("[" minutes ":" seconds, then "." or ":" and a fraction, "]"), its end in `at`.
std::optional<TimeTag> ReadTimeTag(const Text& line, std::size_t* at) {
  std::size_t end = *at;
  if (end >= line.size() || line[end] != '[') return std::nullopt;
  ++end;
  const auto minutes = Digits(line, &end, 1, kMaxMinuteDigits);
  if (!minutes || end >= line.size() || line[end] != ':') return std::nullopt;
  ++end;
  const auto seconds = Digits(line, &end, kSecondDigits, kSecondDigits);
  if (!seconds) return std::nullopt;
  std::int64_t ms = (*minutes * kSecondsPerMinute + *seconds) * kMsPerSecond;
  if (end < line.size() && (line[end] == '.' || line[end] == ':')) {
    const std::size_t start = ++end;
    const auto fraction = Digits(line, &end, 1, kMaxFractionDigits);
    if (!fraction) return std::nullopt;
    std::int64_t scaled = *fraction;
    // Pads the fraction to milliseconds: ".3" and ".30" each give 300 and ".305" gives 305, so
    // "[01:02.3]" is (1 × 60 + 2) × 1000 + 300 = 62300.
    for (std::size_t digits = end - start; digits < kMaxFractionDigits; ++digits) scaled *= 10;
    ms += scaled;
  }
  if (end >= line.size() || line[end] != ']') return std::nullopt;
  ++end;
  // The tag's text is kept as written so the merge can repeat it unchanged.
  TimeTag tag{line.substr(*at, end - *at), ms};
  *at = end;
  return tag;
}

LrcLine ParseLine(Text raw) {
  LrcLine line;
  std::size_t at = 0;
  while (std::optional<TimeTag> tag = ReadTimeTag(raw, &at)) line.tags.push_back(std::move(*tag));
  line.words = raw.substr(at);
  line.raw = std::move(raw);
  return line;
}

// The lines of `text`, each without its "\n" or "\r\n"; no empty line for the end of the last one.
std::vector<LrcLine> Lines(const Text& text) {
  std::vector<LrcLine> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    Text raw = text.substr(begin, end - begin);
    // A "\r" before the "\n" is dropped so that "\r\n" text splits like "\n" text.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    lines.push_back(ParseLine(std::move(raw)));
    begin = end + 1;
  }
  return lines;
}

bool IsBlank(const Text& text) { return text.find_first_not_of(kBlank) == std::string::npos; }

// A line that is one tag of another kind, such as "[ar:Artist]" or "[offset:+100]".
bool IsOtherTag(const LrcLine& line) {
  if (!line.tags.empty() || line.raw.size() < 2 || line.raw.front() != '[' || line.raw.back() != ']')
    return false;
  const std::size_t colon = line.raw.find(':');
  // The colon must follow at least one letter, with letters only before it, so "[:x]" and "[a1:x]"
  // are not such tags.
  return colon != std::string::npos && colon > 1 &&
         std::all_of(line.raw.begin() + 1, line.raw.begin() + static_cast<std::ptrdiff_t>(colon),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
}

// The pointers point into `lines`, which must outlive the result.
std::vector<const LrcLine*> LinesWithWords(const std::vector<LrcLine>& lines) {
  std::vector<const LrcLine*> worded;
  for (const LrcLine& line : lines) {
    if (!IsOtherTag(line) && !IsBlank(line.words)) worded.push_back(&line);
  }
  return worded;
}

struct Translated {
  TimeTag tag;
  Text words;
  bool placed = false;
};

std::vector<Translated> TranslatedLines(const Text& translation) {
  std::vector<Translated> translated;
  for (const LrcLine& line : Lines(translation)) {
    if (IsBlank(line.words)) continue;
    // A line with several tags yields one entry per tag, each carrying the same words.
    for (const TimeTag& tag : line.tags) translated.push_back({tag, line.words});
  }
  return translated;
}

}  // namespace

Text MergeTranslation(const Text& original, const Text& translation) {
  const std::vector<LrcLine> lines = Lines(original);
  std::vector<Translated> translated = TranslatedLines(translation);
  std::vector<Text> after(lines.size() + 1);  // the last slot: before every line
  // First pass: each translated entry goes after the first original line holding a tag of the same
  // time, written with the original's tag text; entries sharing a time all land there.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const TimeTag& tag : lines[i].tags) {
      for (Translated& line : translated) {
        if (line.placed || line.tag.ms != tag.ms) continue;
        after[i] += tag.text + line.words + "\n";
        line.placed = true;
      }
    }
  }
  // Second pass: an unmatched entry goes after the last line in file order whose first tag is not
  // later than its own, or before every line when none is; with "[00:01.00]a", "[00:05.00]b" and
  // "[00:03.00]x", x lands after a.
  for (const Translated& line : translated) {
    if (line.placed) continue;
    std::size_t slot = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].tags.empty() && lines[i].tags.front().ms <= line.tag.ms) slot = i;
    }
    after[slot] += line.tag.text + line.words + "\n";
  }
  Text merged = after[lines.size()];
  // Every line, original or translated, ends in "\n" in the result.
  for (std::size_t i = 0; i < lines.size(); ++i) merged += lines[i].raw + "\n" + after[i];
  return merged;
}

bool HasLyricWords(const Text& lyrics) { return !LinesWithWords(Lines(lyrics)).empty(); }

bool IsMusicWithoutWordsNote(const Text& lyrics) {
  const std::vector<LrcLine> lines = Lines(lyrics);
  const std::vector<const LrcLine*> worded = LinesWithWords(lines);
  if (worded.size() != 1) return false;
  std::string words;
  // ASCII commas become full-width and spaces, tabs and carriage returns go, so a note written
  // with either comma or with spaces still matches the list.
  for (const char c : TextToUtf8(worded.front()->words)) {
    if (c == ',') {
      words += "，";
    } else if (std::string_view(kBlank).find(c) == std::string_view::npos) {
      words += c;
    }
  }
  return std::find(std::begin(kMusicWithoutWordsNotes), std::end(kMusicWithoutWordsNotes), words) !=
         std::end(kMusicWithoutWordsNotes);
}

}  // namespace velbrook
