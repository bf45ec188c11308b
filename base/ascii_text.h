#pragma once

#include <string_view>

namespace velbrook {

// Protocol text (header names and values, schemes, media types) is ASCII and compares without
// letter case; these routines fold A-Z only and leave every other byte as it is.

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// Without the blanks and tabs at both ends, as a header value is read.
std::string_view TrimBlanksAndTabs(std::string_view text);

}  // namespace velbrook
