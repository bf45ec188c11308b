#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "base/text.h"

namespace velbrook {

// The item value of a song whose id no request can carry exactly: the page writes it beyond the
// signed 64-bit range, or as no whole number ("1.5", "1e21"). No song has this id; a run fails such
// a song rather than ask the resolver for another one.
inline constexpr std::int64_t kUnusableSongId = std::numeric_limits<std::int64_t>::min();

// A song's id from the page's own text of its "id" number, every digit kept: the whole number it
// writes, or kUnusableSongId for a fraction, an exponent or a number beyond the signed 64-bit range.
std::int64_t SongIdOfNumber(std::string_view source);

// A song's id from the text of an "id" that is no number (a string such as " 42 首", or nothing):
// the decimal integer that the text begins with after blanks, 0 when it has no digits, or
// kUnusableSongId when the integer lies beyond the signed 64-bit range.
std::int64_t SongIdOfText(std::string_view text);

}  // namespace velbrook
