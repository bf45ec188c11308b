#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace velbrook {

// The code point of the UTF-8 sequence that begins at byte `at` of `utf8`, and its length in bytes; a
// length of 0 when no whole sequence of one to four bytes begins there (a stray continuation byte, a
// lead byte that is cut off or followed by a byte that does not continue it).
std::pair<char32_t, std::size_t> Utf8SequenceAt(std::string_view utf8, std::size_t at);

}  // namespace velbrook
