#include "commands/song_records.h"

#include <algorithm>
#include <string>

#include "base/text_routines.h"
#include "json/json_document.h"

namespace velbrook {
namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

bool IsWholeNumber(const std::string& text) {
  return !text.empty() && text.size() < 20 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a value read as JSON text is a number.
bool IsNumberJson(const Text& json) {
  return !json.empty() && (json[0] == '-' || (json[0] >= '0' && json[0] <= '9'));
}

// "[3]" and so on: the path of an item of the document array.
Text ItemPath(std::int32_t index) { return "[" + std::to_string(index) + "]"; }

}  // namespace

std::vector<std::string> TopLevelNumberMembers(std::string_view arrayText, std::string_view key) {
  std::vector<std::string> found;
  std::size_t depth = 0;
  std::size_t at = 0;
  // The last string closed inside a top-level object, while it may still be followed by its ":".
  std::string_view lastKey;
  bool keyPending = false;
  while (at < arrayText.size()) {
    const char c = arrayText[at];
    if (c == '"') {
      const std::size_t start = ++at;
      while (at < arrayText.size() && arrayText[at] != '"') at += arrayText[at] == '\\' ? 2 : 1;
      lastKey = arrayText.substr(start, std::min(at, arrayText.size()) - start);
      keyPending = depth == 2;
      ++at;
      continue;
    }
    if (c == ':' && keyPending && lastKey == key) {
      std::size_t value = at + 1;
      while (value < arrayText.size() && IsJsonBlank(arrayText[value])) ++value;
      std::size_t end = value;
      while (end < arrayText.size() && IsNumberCharacter(arrayText[end])) ++end;
      if (!found.empty()) found.back() = std::string(arrayText.substr(value, end - value));
      at = end;
      keyPending = false;
      continue;
    }
    if (!IsJsonBlank(c)) keyPending = false;
    if (c == '[' || c == '{') {
      ++depth;
      if (depth == 2) found.emplace_back();  // every top-level item has its entry, objects or not
    } else if (c == ']' || c == '}') {
      if (depth == 0 || --depth == 0) break;
    } else if (depth == 1 && !IsJsonBlank(c) && c != ',') {
      found.emplace_back();  // a top-level item that is neither an object nor an array
      while (at + 1 < arrayText.size() && arrayText[at + 1] != ',' && arrayText[at + 1] != ']') ++at;
    }
    ++at;
  }
  return found;
}

std::vector<SongRecord> ReadSongRecords(const JsonDocument& document, std::string_view arrayText) {
  const std::int32_t count = std::max<std::int32_t>(document.Count(), 0);
  std::vector<std::string> ids = TopLevelNumberMembers(arrayText, "id");
  // Should the scan and the parse ever disagree on the items, the parse's own figures serve.
  const bool idsFromSource = ids.size() == static_cast<std::size_t>(count);
  std::vector<SongRecord> records(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    SongRecord& record = records[static_cast<std::size_t>(i)];
    const Text item = ItemPath(i);
    if (idsFromSource) record.id = std::move(ids[static_cast<std::size_t>(i)]);
    if (record.id.empty()) {
      // An id written as a string of digits, or one the scan could not place.
      const std::string id = document.GetText(item + ".id");
      if (IsWholeNumber(id) || IsNumberJson(document.GetText(item + ".id", true))) record.id = id;
    }
    record.title = document.GetText(item + ".name");
    const std::int64_t artists = ReadInt64(document.GetText(item + ".artists.length"));
    for (std::int64_t a = 0; a < artists; ++a) {
      const Text artist = item + ".artists[" + std::to_string(a) + "].name";
      if (document.GetText(artist, true).starts_with('"')) record.artists.push_back(document.GetText(artist));
    }
    const Text album = item + ".album.name";
    if (document.GetText(album, true).starts_with('"')) record.album = document.GetText(album);
    const std::string duration = document.GetText(item + ".duration", true);
    if (IsWholeNumber(duration)) record.durationMs = std::stoull(duration);
  }
  return records;
}

}  // namespace velbrook
