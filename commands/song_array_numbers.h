#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velbrook {

// The source text of the number that each top-level object of the JSON array `arrayText` holds under
// `key` (the last one, as the parse keeps it), in item order; empty for an item without such a number.
// Steps over strings and nested values without evaluating anything, so that a number keeps every digit
// that the engine's numbers would round away. `arrayText` is GB18030: the scan steps over whole
// characters, whose trail bytes may look like a backslash or a bracket.
std::vector<std::string> TopLevelNumberMembers(std::string_view arrayText, std::string_view key);

}  // namespace velbrook
