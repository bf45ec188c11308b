#include "commands/member_array.h"

#include "base/text_routines.h"

namespace velbrook {
namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipBlanks(std::string_view json, std::size_t at) {
  while (at < json.size() && IsJsonBlank(json[at])) ++at;
  return at;
}

// The position after the string that opens at `at` (its quote), or the end of the text.
std::size_t SkipString(std::string_view json, std::size_t at) {
  ++at;
  while (at < json.size() && json[at] != '"') at += json[at] == '\\' ? 2 : CharLengthAt(json, at);
  return std::min(at + 1, json.size());
}

// The position after the object or array that opens at `at`, with all that it nests; nullopt when
// the text ends before it closes.
std::optional<std::size_t> ContainerEnd(std::string_view json, std::size_t at) {
  std::size_t depth = 0;
  while (at < json.size()) {
    const char c = json[at];
    if (c == '"') {
      at = SkipString(json, at);
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if ((c == '}' || c == ']') && --depth == 0) {
      return at + 1;
    }
    at += CharLengthAt(json, at);
  }
  return std::nullopt;
}

// The position after the value that begins at `at`: a string, an object or array, or a number,
// literal or anything else up to the next "," or closing bracket.
std::size_t SkipValue(std::string_view json, std::size_t at) {
  if (at >= json.size()) return at;
  if (json[at] == '"') return SkipString(json, at);
  if (json[at] == '{' || json[at] == '[') return ContainerEnd(json, at).value_or(json.size());
  while (at < json.size() && json[at] != ',' && json[at] != '}' && json[at] != ']') ++at;
  return at;
}

// The position of the value of the member `name` of the object that opens at `at`; nullopt when the
// object has no such member or is no object.
std::optional<std::size_t> MemberValue(std::string_view json, std::size_t at, std::string_view name) {
  if (at >= json.size() || json[at] != '{') return std::nullopt;
  at = SkipBlanks(json, at + 1);
  while (at < json.size() && json[at] == '"') {
    const std::size_t keyEnd = SkipString(json, at);
    const std::string_view key = json.substr(at + 1, keyEnd - at - 2);
    at = SkipBlanks(json, keyEnd);
    if (at >= json.size() || json[at] != ':') return std::nullopt;
    at = SkipBlanks(json, at + 1);
    if (key == name) return at;
    at = SkipBlanks(json, SkipValue(json, at));
    if (at >= json.size() || json[at] != ',') return std::nullopt;
    at = SkipBlanks(json, at + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> MemberArrayText(std::string_view json,
                                                std::initializer_list<std::string_view> path) {
  std::size_t at = SkipBlanks(json, 0);
  for (const std::string_view name : path) {
    const std::optional<std::size_t> value = MemberValue(json, at, name);
    if (!value) return std::nullopt;
    at = *value;
  }
  if (at >= json.size() || json[at] != '[') return std::nullopt;
  const std::optional<std::size_t> end = ContainerEnd(json, at);
  if (!end) return std::nullopt;  // cut off before its end
  return json.substr(at, *end - at);
}

}  // namespace velbrook
