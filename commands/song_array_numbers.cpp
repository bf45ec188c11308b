#include "commands/song_array_numbers.h"

#include <algorithm>

#include "base/text_routines.h"

namespace velbrook {
namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

std::vector<std::string> TopLevelNumberMembers(std::string_view arrayText, std::string_view key) {
  std::vector<std::string> found;
  std::size_t depth = 0;
  std::size_t at = 0;
  // The last string closed inside a top-level object, while it may still be followed by its ":".
  std::string_view lastKey;
  bool keyPending = false;
  while (at < arrayText.size()) {
    const char c = arrayText[at];
    if (c == '"') {
      const std::size_t start = ++at;
      while (at < arrayText.size() && arrayText[at] != '"') {
        at += arrayText[at] == '\\' ? 2 : CharLengthAt(arrayText, at);
      }
      lastKey = arrayText.substr(start, std::min(at, arrayText.size()) - start);
      keyPending = depth == 2;
      ++at;
      continue;
    }
    if (c == ':' && keyPending && lastKey == key) {
      std::size_t value = at + 1;
      while (value < arrayText.size() && IsJsonBlank(arrayText[value])) ++value;
      std::size_t end = value;
      while (end < arrayText.size() && IsNumberCharacter(arrayText[end])) ++end;
      if (!found.empty()) found.back() = std::string(arrayText.substr(value, end - value));
      at = end;
      keyPending = false;
      continue;
    }
    if (!IsJsonBlank(c)) keyPending = false;
    if (c == '[' || c == '{') {
      ++depth;
      if (depth == 2) found.emplace_back();  // every top-level item has its entry, objects or not
    } else if (c == ']' || c == '}') {
      if (depth == 0 || --depth == 0) break;
    } else if (depth == 1 && !IsJsonBlank(c) && c != ',') {
      found.emplace_back();  // a top-level item that is neither an object nor an array
      while (at + 1 < arrayText.size() && arrayText[at + 1] != ',' && arrayText[at + 1] != ']') ++at;
    }
    at += CharLengthAt(arrayText, at);
  }
  return found;
}

}  // namespace velbrook
