/*
 * Counts the top-level items of a JSON array in one pass, tracking nesting depth, string state and
 * whether the current item was already counted; it returns as soon as the count passes the limit
 * or the outer array closes.
 */
#include "commands/song_array_count.h"

#include "base/text_routines.h"

namespace velbrook {
namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::size_t CountTopLevelItems(std::string_view arrayText, std::size_t stopAbove) {
  std::size_t depth = 0;
  std::size_t count = 0;
  bool inString = false;
  bool escaped = false;
  bool itemOpen = false;  // something of the current top-level item has been seen
  // Steps by whole GB18030 characters, so a trail byte that equals a backslash or quote is never
  // read as one.
  for (std::size_t at = 0; at < arrayText.size(); at += CharLengthAt(arrayText, at)) {
    const char c = arrayText[at];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    // An item counts at its first non-blank byte at depth 1; "[1, [2,3]]" gives 2, since the inner
    // comma lies at depth 2.
    if (depth == 1 && !itemOpen && !IsJsonBlank(c) && c != ',' && c != ']') {
      itemOpen = true;
      if (++count > stopAbove) return count;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        ++depth;
        break;
      case ']':
      case '}':
        if (depth == 0) return count;  // a stray closing: the parse refuses it anyway
        if (--depth == 0) return count;
        break;
      case ',':
        if (depth == 1) itemOpen = false;
        break;
      default:
        break;
    }
  }
  return count;
}

}  // namespace velbrook
