// The window keeps each song's id as the page writes it and asks the resolver for exactly that; a
// song whose id no 64-bit whole number holds fails, and the closing box counts it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/song_id.h"
#include "tests/app/command_window_fixture.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using ExactIdsTest = CommandWindowTest;

TEST_F(ExactIdsTest, TheWindowKeepsAndAsksForThePagesOwnDigits) {
  FixtureSong large = FixtureSong::Of(0, "大", {"A"});
  large.id = "9007199254740993";  // 2^53 + 1
  FixtureSong fraction = FixtureSong::Of(0, "半", {"A"});
  fraction.id = "1.5";
  services.ServePlaylist("8", PlaylistPage({large, fraction}));
  services.media.Serve("/songs/9007199254740993.mp3", test_support::OkResponse("big song", "audio/mpeg"));

  Fetch("8");
  EXPECT_EQ(Values(), (std::vector<std::int64_t>{9007199254740993, kUnusableSongId}));
  Start();
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"9007199254740993"}));
  EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("A - 大.mp3")});
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"下载完成！\n其中1首下载失败\nA - 半：歌曲ID不是64位以内的整数"}));
}

}  // namespace
}  // namespace velbrook::test
