#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "commands/song_record.h"

namespace velbrook {

// The songs as a JSON array in UTF-8, one object per song in list order: "id" (the number as the page
// writes it), "title", "artists", "album" and "duration_ms" (null when the page has none or an empty
// album name), "line" (the
// list line, `lines[i]`) and "file" (the name that a save gives the song's file: `files[i]`, or the
// list line's name when `files` is empty). Ends in a line feed.
std::string SongListingJson(const std::vector<SongRecord>& records, const std::vector<Text>& lines,
                            const std::vector<Text>& files = {});

// `utf8` as a JSON string literal. Control characters, DEL and the C1 controls are escaped, so that
// the output can neither break a line-oriented reader nor send escape sequences to a terminal.
std::string JsonStringLiteral(const std::string& utf8);

}  // namespace velbrook
