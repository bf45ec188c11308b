#include "commands/control_characters.h"

namespace velbrook {
namespace {

constexpr char32_t kLastAsciiControl = 0x1F;
constexpr char32_t kDelete = 0x7F;

// The code point of the UTF-8 sequence at `at` and its length; a length of 0 when no valid sequence
// begins there.
std::pair<char32_t, std::size_t> SequenceAt(std::string_view utf8, std::size_t at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07;
  } else {
    return {0, 0};
  }
  if (at + length > utf8.size()) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(utf8[at + i]);
    if ((next & 0xC0) != 0x80) return {0, 0};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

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
  const auto [code, length] = SequenceAt(utf8, 0);
  return length == utf8.size() && IsControlOrLineEnd(code);
}

std::string ReplaceControls(std::string_view utf8, char standIn) {
  std::string replaced;
  replaced.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const auto [code, length] = SequenceAt(utf8, at);
    if (length == 0) {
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
