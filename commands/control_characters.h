#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace velbrook {

// The characters beyond ASCII that control rather than show, or that players, editors and
// terminals take for the end of a line: the C1 controls (NEXT LINE, U+0085, among them), LINE
// SEPARATOR and PARAGRAPH SEPARATOR.
inline constexpr std::pair<char32_t, char32_t> kControlsBeyondAscii[] = {{0x80, 0x9F}, {0x2028, 0x2029}};

// Whether `code` is a control character (C0, DEL) or one of kControlsBeyondAscii.
bool IsControlOrLineEnd(char32_t code);

// Whether `utf8` is exactly one character in UTF-8, and that one IsControlOrLineEnd.
bool IsControlOrLineEnd(std::string_view utf8);

// `utf8` with every control character and line end (IsControlOrLineEnd) as `standIn`; bytes that
// begin no valid UTF-8 sequence stay as they are.
std::string ReplaceControls(std::string_view utf8, char standIn);

}  // namespace velbrook
