#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace velbrook {

class JsonDocument;

// What the playlist page tells of one song, beyond its list line.
struct SongRecord {
  // The "id" number exactly as the page writes it, so that ids past 2^53 keep every digit; empty
  // when the song has none.
  std::string id;
  Text title;                               // "name"; empty when none
  std::vector<Text> artists;                // every artist's "name", in order
  std::optional<Text> album;                // "album"."name"
  std::optional<std::uint64_t> durationMs;  // "duration", when a whole number of milliseconds
};

// The source text of the number that each top-level object of the JSON array `arrayText` holds under
// `key` (the last one, as the parse keeps it), in item order; empty for an item without such a number.
// Steps over strings and nested values without evaluating anything.
std::vector<std::string> TopLevelNumberMembers(std::string_view arrayText, std::string_view key);

// The records of the song array `arrayText`, which `document` holds parsed.
std::vector<SongRecord> ReadSongRecords(const JsonDocument& document, std::string_view arrayText);

}  // namespace velbrook
