#pragma once

#include <string_view>

namespace velbrook {

// Protocol text (header names and values, schemes, media types) is ASCII and compares without
// letter case; these routines fold A-Z only and leave every other byte as it is.

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);

// Without the blanks and tabs at both ends, as a header value is read.
std::string_view TrimBlanksAndTabs(std::string_view text);

// Whether the text can stand inside one line of a line-based protocol: it holds no CR, LF or zero
// byte, any of which would end the line early (or cut it in a C string) and let the rest be read as a
// line of its own.
bool FitsOnOneLine(std::string_view text);

}  // namespace velbrook
