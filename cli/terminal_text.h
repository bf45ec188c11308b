#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

namespace velbrook {

// A list line as UTF-8 fit for a terminal and for one line of output: every control character (C0,
// DEL and C1, tab and line feed included) and the line ends U+2028 and U+2029 become "_", so that a
// song title can neither break the "id<TAB>line" form nor send escape sequences to the terminal.
std::string PrintableLine(const Text& line);

// The columns that `utf8` takes on a terminal, after the C library's table for UTF-8: wide (East
// Asian, emoji) characters take two, combining marks none.
std::size_t DisplayWidth(std::string_view utf8);

// `utf8` cut at a character boundary so that it takes at most `columns`, with "…" at the end when
// something was cut.
std::string FitToWidth(std::string_view utf8, std::size_t columns);

// A byte count for people: "512 B", "1.5 KiB", "12.0 MiB".
std::string ByteAmount(std::uint64_t bytes);

// A duration as "m:ss", or "h:mm:ss" from an hour on.
std::string Duration(std::uint64_t seconds);

}  // namespace velbrook
