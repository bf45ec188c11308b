#include "cli/terminal_text.h"

#include <cstdio>

#include "base/code_page.h"
#include "commands/control_characters.h"

namespace velbrook {
namespace {

constexpr char kEllipsis[] = "…";
constexpr std::size_t kEllipsisColumns = 1;
constexpr char kControlStandIn = '_';
constexpr double kUnitStep = 1024.0;

// One character of `utf8` from `at`: its code point and its length. A byte that begins no valid
// sequence counts as a character of its own (U+FFFD).
std::pair<char32_t, std::size_t> NextCharacter(std::string_view utf8, std::size_t at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return {lead, 1};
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
    return {0xFFFD, 1};
  }
  if (at + length > utf8.size()) return {0xFFFD, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(utf8[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

std::size_t CharacterWidth(char32_t code) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kZeroWidth[] = {
      {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xE0100, 0xE01EF}};
  static constexpr Range kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},  {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},  {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
  for (const Range& range : kZeroWidth) {
    if (code >= range.first && code <= range.last) return 0;
  }
  for (const Range& range : kWide) {
    if (code >= range.first && code <= range.last) return 2;
  }
  return 1;
}

}  // namespace

std::string PrintableLine(const Text& line) { return ReplaceControls(TextToUtf8(line), kControlStandIn); }

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto [code, length] = NextCharacter(utf8, at);
    columns += CharacterWidth(code);
    at += length;
  }
  return columns;
}

std::string FitToWidth(std::string_view utf8, std::size_t columns) {
  if (DisplayWidth(utf8) <= columns) return std::string(utf8);
  if (columns < kEllipsisColumns) return {};
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto [code, length] = NextCharacter(utf8, at);
    const std::size_t width = CharacterWidth(code);
    if (used + width > columns - kEllipsisColumns) break;
    used += width;
    at += length;
  }
  return std::string(utf8.substr(0, at)) + kEllipsis;
}

std::string ByteAmount(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < kUnitStep) return std::to_string(bytes) + " B";
  double amount = static_cast<double>(bytes) / kUnitStep;
  std::size_t unit = 0;
  while (amount >= kUnitStep && unit + 1 < std::size(kUnits)) {
    amount /= kUnitStep;
    ++unit;
  }
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.1f %s", amount, kUnits[unit]);
  return text;
}

std::string Duration(std::uint64_t seconds) {
  char text[32];
  const std::uint64_t hours = seconds / 3600;
  if (hours > 0) {
    (void)std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(hours),
                        static_cast<unsigned long long>(seconds / 60 % 60),
                        static_cast<unsigned long long>(seconds % 60));
  } else {
    (void)std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                        static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

}  // namespace velbrook
