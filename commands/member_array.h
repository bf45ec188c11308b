#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>

namespace velbrook {

// The text of the array that the JSON object `json` holds under `path`, its member names from the
// outermost on ({"result", "tracks"} for json.result.tracks), from its "[" to its "]". Found in one
// pass that steps over strings (with their escapes) and the values of other members without
// evaluating anything, so that the array can be counted before anything parses it. nullopt when
// `json` is no object or the path leads to no array. `json` is GB18030: the scan steps over whole
// characters, whose trail bytes may look like a backslash or a bracket.
std::optional<std::string_view> MemberArrayText(std::string_view json,
                                                std::initializer_list<std::string_view> path);

}  // namespace velbrook
