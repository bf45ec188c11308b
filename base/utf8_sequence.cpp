/*
 * Decodes one UTF-8 sequence from its lead byte's bit pattern, then takes six bits from each
 * continuation byte.
 */
#include "base/utf8_sequence.h"

namespace velbrook {

std::pair<char32_t, std::size_t> Utf8SequenceAt(std::string_view utf8, std::size_t at) {
  // `at` must be below the view's size; the lead byte is read without a check.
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
    // Example: C3 A9 starts with 0x03 from the lead, then (0x03 << 6) | 0x29 = 0xE9, with length
    // 2.
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

}  // namespace velbrook
