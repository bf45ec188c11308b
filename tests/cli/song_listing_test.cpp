// The pieces of `velbrook list --json`: the ids read from the page's source and the JSON strings.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/song_listing_json.h"
#include "commands/song_array_numbers.h"

namespace velbrook {
namespace {

TEST(TopLevelNumberMembers, ReadsEachItemsOwnNumberAsWritten) {
  struct Case {
    std::string array;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {R"([{"id":9007199254740993},{"id": 18446744073709551617 ,"name":"x"}])",
       {"9007199254740993", "18446744073709551617"}},
      // Ids of nested objects and keys inside strings are not the song's.
      {R"([{"artists":[{"id":5}],"album":{"id":6},"id":7}])", {"7"}},
      {R"([{"name":"\"id\":1","id":2},{"name":"a\\","id":3}])", {"2", "3"}},
      // An item without a number under the key still has its place; the last of two keys counts.
      {R"([{"name":"no id"},{"id":"12"},{"id":1,"id":2}])", {"", "", "2"}},
      {R"([ {"id":-1.5e3} , 4 , [ {"id":8} ] , {"id":9} ])", {"-1.5e3", "", "", "9"}},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(TopLevelNumberMembers(entry.array, "id"), entry.ids) << entry.array;
  }
}

TEST(JsonStringLiteral, EscapesWhatCouldBreakALineOrReachTheTerminal) {
  EXPECT_EQ(JsonStringLiteral("a\"b\\c\nd\te\x1b[31m\x7f"), R"("a\"b\\c\nd\te\u001b[31m\u007f")");
  EXPECT_EQ(JsonStringLiteral("周杰伦 🎸 \xc2\x9b \xc2\xa0"), "\"周杰伦 🎸 \\u009b \xc2\xa0\"");
}

}  // namespace
}  // namespace velbrook
