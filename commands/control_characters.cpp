#include "commands/control_characters.h"

#include "base/utf8_sequence.h"

namespace velbrook {
namespace {

constexpr char32_t kLastAsciiControl = 0x1F;
constexpr char32_t kDelete = 0x7F;

}  // namespace

bool IsControlOrLineEnd(char32_t code) {
  if (code <= kLastAsciiControl || code == kDelete) return true;
  for (const auto& [first, last] : kControlsBeyondAscii) {
    if (code >= first && code <= last) return true;
  }
  return false;
}

bool IsControlOrLineEnd(std::string_view utf8) {
  if (utf8.empty()) return false;
  const auto [code, length] = Utf8SequenceAt(utf8, 0);
  // A length equal to the whole view means one character with no bytes left over, so "\n" counts
  // while "\nx" does not.
  return length == utf8.size() && IsControlOrLineEnd(code);
}

std::string ReplaceControls(std::string_view utf8, char standIn) {
  std::string replaced;
  replaced.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto [code, length] = Utf8SequenceAt(utf8, at);
    if (length == 0) {
      // A length of 0 means no valid sequence starts here, so only this one byte is copied and the
      // scan goes on with the next.
      replaced += utf8[at++];
    } else {
      if (IsControlOrLineEnd(code)) {
        replaced += standIn;
      } else {
        replaced.append(utf8, at, length);
      }
      at += length;
    }
  }
  return replaced;
}

}  // namespace velbrook
