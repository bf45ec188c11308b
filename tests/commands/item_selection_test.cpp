// `--items`: positions and ranges from 1, open ends, and errors that name the bad part.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/item_selection.h"

namespace velbrook {
namespace {

// Positions count from 1. "20-" runs open to 2147483647 and "-2" starts at 1. Overlapping or
// unordered parts such as "8,1-2,2-3" join into one set, and spaces around numbers and dashes are
// ignored.
TEST(ItemSelectionTest, PositionsAndRangesSelectTheirItems) {
  struct Case {
    std::string text;
    std::vector<std::int64_t> in;
    std::vector<std::int64_t> out;
  };
  const Case cases[] = {
      {"1-10,15,20-", {1, 5, 10, 15, 20, 21, 2147483647}, {0, 11, 14, 16, 19}},
      {"3", {3}, {2, 4}},
      {"-2", {1, 2}, {0, 3}},
      {"7-", {7, 100000}, {6}},
      {"5-5", {5}, {4, 6}},
      {" 2 - 3 , 9 ", {2, 3, 9}, {1, 4, 8, 10}},
      {"8,1-2,2-3", {1, 2, 3, 8}, {4, 7, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedItemSelection parsed = ParseItemSelection(c.text);
    ASSERT_TRUE(parsed.selection) << parsed.error;
    for (const std::int64_t position : c.in) EXPECT_TRUE(parsed.selection->Contains(position)) << position;
    for (const std::int64_t position : c.out) EXPECT_FALSE(parsed.selection->Contains(position)) << position;
  }
}

// Every error quotes the part that failed. Position 0 is rejected because counting starts at 1. A
// leading "+" and anything above 2147483647 are rejected, and a range ending before its start gets
// a message of its own.
TEST(ItemSelectionTest, ABadPartIsAnErrorThatNamesIt) {
  struct Case {
    std::string text;
    std::string named;
  };
  const Case cases[] = {
      {"", "an empty item"},
      {"1,,2", "an empty item"},
      {"1,", "an empty item"},
      {"0", "the item \"0\""},
      {"0-3", "the item \"0-3\""},
      {"a", "the item \"a\""},
      {"1-2-3", "the item \"1-2-3\""},
      {"+3", "the item \"+3\""},
      {"2147483648", "the item \"2147483648\""},
      {"99999999999999999999", "the item \"99999999999999999999\""},
      {"-", "the item \"-\" is a \"-\" without positions"},
      {"10-5", "the range \"10-5\" ends before it begins"},
      {"1-3,x7", "the item \"x7\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ParsedItemSelection parsed = ParseItemSelection(c.text);
    EXPECT_FALSE(parsed.selection);
    // Only the quoted name is checked, not the whole wording of the message.
    EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
  }
}

}  // namespace
}  // namespace velbrook
