#pragma once

#include <cstddef>
#include <string_view>

namespace velbrook {

// The number of top-level items of the JSON array that `arrayText` opens with "[", in one pass that
// steps over strings (with their escapes) and nested arrays and objects, without evaluating
// anything. `arrayText` is GB18030: the scan steps over whole characters, whose trail bytes may look
// like a backslash. Counting ends as soon as it passes `stopAbove`, which it then gives plus one. A text
// that is not a well-formed array gives a count that only the parse can confirm; the count serves to
// refuse arrays too large to be evaluated at all.
std::size_t CountTopLevelItems(std::string_view arrayText, std::size_t stopAbove);

}  // namespace velbrook
