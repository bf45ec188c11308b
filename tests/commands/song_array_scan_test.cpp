// The scans over the song array before and beside its parse read GB18030 text, in which the second
// byte of many characters looks like ASCII: "誠" is D5 5C, and 5C is a backslash. They step over whole
// characters, so that such a title neither escapes its closing quote nor hides the items after it.
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/fetch_song_list.h"
#include "commands/song_array_count.h"
#include "commands/song_array_numbers.h"
#include "tests/commands/fake_window.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"

namespace velbrook::test {
namespace {

// Characters whose GB18030 form ends in a byte that reads as ASCII: 誠 淺 籠 衆 謀 乗 end in 5C ("\"),
// 乕 in 5B ("["), 乚 in 5D ("]"), 亄 in 7B ("{") and 亇 in 7D ("}"); 😀 is four bytes, two of them
// digits.
constexpr char kAwkwardTitles[] = "赤誠淺籠衆謀乗乕乚亄亇😀";

TEST(SongArrayScanTest, TrailBytesThatLookLikeAsciiAreNoMarks) {
  struct Case {
    const char* what;
    std::string arrayUtf8;
    std::size_t count;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"a backslash's byte before the closing quote",
       R"([{"name":"赤誠","id":9007199254740993},{"name":"誠","id":9007199254740995},{"id":3}])",
       3,
       {"9007199254740993", "9007199254740995", "3"}},
      {"brackets' and braces' bytes", R"([{"name":"乕乚亄亇","id":1},{"id":2}])", 2, {"1", "2"}},
      {"every such title with escapes around it",
       std::string(R"([{"name":")") + kAwkwardTitles + R"(\\\"","id":5},[1],{"id":6}])",
       3,
       {"5", "", "6"}},
      {"a four-byte character, whose second byte is a digit",
       R"([{"name":"😀","id":7},{"id":8}])",
       2,
       {"7", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    const Text array = Utf8ToText(c.arrayUtf8, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(CountTopLevelItems(array, 10), c.count);
    EXPECT_EQ(TopLevelNumberMembers(array, "id"), c.ids);
  }
}

// The bound on the songs of a page holds whatever the first title is.
TEST(SongArrayScanTest, APageOfTooManySongsIsRefusedWhateverItsTitles) {
  FixtureServices services;
  ASSERT_TRUE(services.Started());
  for (const char* title : {"赤誠", "赤城"}) {
    SCOPED_TRACE(title);
    std::string array = std::string("[{\"id\":1,\"name\":\"") + title + "\"}";
    for (std::size_t i = 1; i < kMaxListedSongs + 5; ++i) array += ",{}";
    array += "]";
    std::string page = PlaylistPage({});
    page.replace(page.find("[]</textarea>"), 2, array);
    services.ServePlaylist("9", page);
    FakeWindow window("9", "/tmp");
    const FetchResult result = FetchSongList(window, services.PlaylistHost());
    EXPECT_EQ(result.failure, FetchFailure::kTooManySongs);
    EXPECT_EQ(window.ListCount(), 0);
  }
}

}  // namespace
}  // namespace velbrook::test
