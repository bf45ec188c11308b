#include <string>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/song_file_name.h"

#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Repeat;

// Folder and line in UTF-8, and the path expected. A stem holds at most 255 - 4 - 5 = 246 bytes.
TEST(SongFileNameTest, TargetPathsStayInTheFolderAndFitTheNameLimit) {
  struct Case {
    const char* what;
    std::string folder;
    std::string line;
    std::string path;
  };
  // Each cut keeps the most whole characters that fit in 246 bytes: 82 three-byte characters take
  // 246 where 83 would take 249, "a" and 61 four-byte characters take 245, and 123 two-byte
  // characters take 246. The trail-byte case comes back unchanged, so replacing and cutting go by
  // characters, not by single bytes.
  const Case cases[] = {
      {"plain", "/music", "周杰伦 - 晴天", "/music/周杰伦 - 晴天.mp3"},
      {"folder with separators at its end", "/music//", "A - B", "/music/A - B.mp3"},
      {"the root folder", "/", "A - B", "/A - B.mp3"},
      {"separators and dots", "/m", "../.. - a/b", "/m/.._.. - a_b.mp3"},
      {"control characters", "/m", std::string("a\x01\x1f\x7f") + "b\t - \n", "/m/a___b_ - _.mp3"},
      {"a zero byte", "/m", std::string("a\0b - c", 7), "/m/a_b - c.mp3"},
      {"characters that removable disks refuse", "/m", "a:b*c?\"<>|\\ - .", "/m/a：b＊c？＂＜＞｜＼ - ..mp3"},
      {"a trail byte that reads as \\ or |", "/m", "乗亅 - 億", "/m/乗亅 - 億.mp3"},
      {"full-width forms count as three bytes", "/m", std::string(100, '?'),
       "/m/" + Repeat("？", 82) + ".mp3"},
      {"246 ASCII bytes fit", "/m", std::string(246, 'x'), "/m/" + std::string(246, 'x') + ".mp3"},
      {"247 ASCII bytes do not", "/m", std::string(247, 'x'), "/m/" + std::string(246, 'x') + ".mp3"},
      {"three-byte characters cut whole", "/m", Repeat("歌", 100), "/m/" + Repeat("歌", 82) + ".mp3"},
      {"four-byte characters cut whole", "/m", "a" + Repeat("🎸", 70), "/m/a" + Repeat("🎸", 61) + ".mp3"},
      {"two-byte characters cut whole", "/m", Repeat("é", 130), "/m/" + Repeat("é", 123) + ".mp3"},
  };
  // Each case goes in as UTF-8 through Utf8ToText and comes back through TextToUtf8, so the
  // expected paths are written in UTF-8 too.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = TextToUtf8(SongTargetPath(Utf8ToText(c.folder), Utf8ToText(c.line)));
    EXPECT_EQ(path, c.path);
    // The name that the program makes, with the ".part" it has while the song downloads.
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_LE(name.size() + 5, kMaxFileNameBytes);
  }
}

}  // namespace
}  // namespace velbrook
