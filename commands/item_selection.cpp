/*
 * Turns the text of `--items` into closed ranges: each comma-separated part becomes one pair of
 * positions, with open ends filled by 1 or kLastPosition, and the first bad part stops the parse
 * with its message. The selection then answers Contains by scanning every range until one holds
 * the position.
 */
#include "commands/item_selection.h"

#include <algorithm>
#include <limits>

namespace velbrook {
namespace {

constexpr std::int64_t kLastPosition = std::numeric_limits<std::int32_t>::max();
constexpr char kPartSeparator = ',';
constexpr char kRangeMark = '-';

std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// A position in decimal digits, from 1 to kLastPosition; nullopt for anything else.
std::optional<std::int64_t> Position(const std::string& digits) {
  // Ten digits at most keeps the sum within int64_t (9999999999 fits), and the bound check below
  // then refuses anything past kLastPosition.
  if (digits.empty() || digits.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kLastPosition) return std::nullopt;
  return value;
}

// One part: "N", "N-M", "N-" or "-M"; the error when it is none of these.
std::optional<std::pair<std::int64_t, std::int64_t>> Range(const std::string& part, std::string* error) {
  const std::string shown = "\"" + part + "\"";
  const std::size_t mark = part.find(kRangeMark);
  const std::string first = Trimmed(part.substr(0, mark));
  const std::string last = mark == std::string::npos ? first : Trimmed(part.substr(mark + 1));
  // A missing side counts only beside a "-": "20-" becomes 20 to kLastPosition and "-5" becomes 1
  // to 5, while "5" has no mark and reads as 5 to 5.
  const std::optional<std::int64_t> from = first.empty() && mark != std::string::npos ? 1 : Position(first);
  const std::optional<std::int64_t> to =
      last.empty() && mark != std::string::npos ? kLastPosition : Position(last);
  // The checks run in this order so that an all-blank part or a lone "-" gets its own message
  // rather than the general one.
  if (Trimmed(part).empty()) {
    *error = "an empty item in the list of items";
  } else if (first.empty() && last.empty()) {
    *error = "the item " + shown + " is a \"-\" without positions";
  } else if (!from || !to) {
    *error = "the item " + shown + " is no position from 1 to " + std::to_string(kLastPosition) +
             " nor a range of them (as in 1-10, 15, 20-)";
  } else if (*to < *from) {
    *error = "the range " + shown + " ends before it begins";
  } else {
    return std::make_pair(*from, *to);
  }
  return std::nullopt;
}

}  // namespace

ParsedItemSelection ParseItemSelection(const std::string& text) {
  ParsedItemSelection parsed;
  ItemSelection::Ranges ranges;
  std::size_t begin = 0;
  while (true) {
    const std::size_t end = text.find(kPartSeparator, begin);
    // When no comma is left, npos as the count takes the rest; a trailing comma or an empty text
    // yields an empty part and so an error, with no selection.
    const auto range = Range(text.substr(begin, end == std::string::npos ? end : end - begin), &parsed.error);
    if (!range) return parsed;
    ranges.push_back(*range);
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  parsed.selection = ItemSelection(std::move(ranges));
  return parsed;
}

bool ItemSelection::Contains(std::int64_t position) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [position](const auto& range) {
    return range.first <= position && position <= range.second;
  });
}

}  // namespace velbrook
