/*
 * Runs CountTopLevelItems over a table of arrays and checks how many first-level items it reports.
 * Blanks, nested arrays and objects, and commas, brackets or escaped quotes inside strings add
 * nothing; counting ends at the first array's close or the text's end, and stops at one past the
 * cap.
 */
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "commands/song_array_count.h"

namespace velbrook {
namespace {

TEST(SongArrayCountTest, CountsTopLevelItemsOnly) {
  struct Case {
    const char* what;
    std::string array;
    std::size_t stopAbove;
    std::size_t count;
  };
  const Case cases[] = {
      {"empty", "[]", 10, 0},
      {"blank", "[ \n\t]", 10, 0},
      {"one empty object", "[{}]", 10, 1},
      {"blanks around items", "[ {} ,\r\n{ } ]", 10, 2},
      {"nesting", R"([[1,2,[3]],{"a":[4,5],"b":{"c":6}},7])", 10, 3},
      {"commas and brackets inside strings", R"(["a,b]","{,}",",,"])", 10, 3},
      {"escaped quotes and backslashes", R"(["a\",b","c\\",{"d":"\"],["}])", 10, 3},
      {"whatever follows the array", "[1,2],[3,4]", 10, 2},
      {"an array cut short", "[{},{\"a\":\"x,y", 10, 2},
      {"stops once past the cap", "[{},{},{},{},{},{}]", 3, 4},
      {"exactly the cap", "[{},{},{}]", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CountTopLevelItems(c.array, c.stopAbove), c.count);
  }
}

}  // namespace
}  // namespace velbrook
