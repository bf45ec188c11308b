#include "commands/song_id.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace velbrook {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The value of digits after an optional minus sign, exactly; kUnusableSongId beyond the signed 64-bit
// range, its lowest value included, which stands for an unusable id.
std::int64_t ExactValue(std::string_view signedDigits) {
  std::int64_t value = 0;
  const char* end = signedDigits.data() + signedDigits.size();
  const auto [stop, error] = std::from_chars(signedDigits.data(), end, value);
  if (error != std::errc() || stop != end) return kUnusableSongId;
  return value;
}

}  // namespace

std::int64_t SongIdOfNumber(std::string_view source) {
  const std::string_view digits = source.starts_with('-') ? source.substr(1) : source;
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), IsDigit)) return kUnusableSongId;
  return ExactValue(source);
}

std::int64_t SongIdOfText(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  const std::size_t first = at;
  while (at < text.size() && IsDigit(text[at])) ++at;
  if (at == first) return 0;
  const std::size_t from = negative ? first - 1 : first;
  return ExactValue(text.substr(from, at - from));
}

}  // namespace velbrook
