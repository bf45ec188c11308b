#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velbrook {

// The positions of a list that `--items` selects, from 1: "1-10,15,20-" takes 1 to 10, 15, and 20 to
// the end; "-5" takes 1 to 5. Ranges may overlap and come in any order.
class ItemSelection {
 public:
  // Closed ranges of positions; the end of an open range is the largest position.
  using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

  explicit ItemSelection(Ranges ranges) : ranges_(std::move(ranges)) {}

  // Whether the position (from 1) is selected.
  bool Contains(std::int64_t position) const;

 private:
  Ranges ranges_;
};

// What ParseItemSelection gives: a selection, or an error message in UTF-8 that names the bad part.
struct ParsedItemSelection {
  std::optional<ItemSelection> selection;
  std::string error;
};

// Parses a comma-separated list of positions ("15") and ranges ("1-10", "20-", "-5"); spaces around
// a part are allowed. Errors: an empty part, anything but digits and one "-", a position 0, a range
// whose end comes before its start, a position past 2^31 - 1.
ParsedItemSelection ParseItemSelection(const std::string& text);

}  // namespace velbrook
