#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

namespace velbrook {

// What the playlist page tells of one song beyond its list line and identifier: what its tag and the
// playlist file are made of. Texts are GB18030, like every text of the commands.
struct SongRecord {
  // The "id" number exactly as the page writes it, so that ids past 2^53, which the engine's numbers
  // round, keep every digit; empty when the song has none.
  std::string id;
  Text title;                    // "name"
  std::vector<Text> artists;     // every artist's "name", in list order, empty names left out
  Text album;                    // "album"."name"; empty when there is none
  Text pictureUrl;               // "album"."picUrl"; empty when there is none
  int track = 0;                 // "no" when it is a positive integer; 0 otherwise
  int durationSeconds = -1;      // "duration" (milliseconds) rounded to whole seconds; -1 when unknown
  std::int64_t durationMs = -1;  // "duration" as it is; -1 when unknown
};

// The records of a fetched list, by list index, and the playlist they were fetched for. A fetch
// fills them only when asked to, so that a fetch without them stays as fast as the list alone.
struct SongRecords {
  Text playlistId;
  std::vector<SongRecord> songs;
};

}  // namespace velbrook
