// `velbrook list`, the command line's errors and the program's start without a display.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/playlist_page.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using ListTest = CliTest;

TEST_F(ListTest, PrintsOneLinePerSongInUtf8WithoutADisplay) {
  services.ServePlaylist("2147483648", PlaylistPage({FixtureSong::Of(186016, "晴天", {"周杰伦", "阿信"}),
                                                     FixtureSong::Of(2147483649, "倔强 🎸", {"五月天"}),
                                                     FixtureSong::Of(3, "Tab\there\nand a line", {"Q"})}));
  // Options after the arguments, as before them.
  const ProgramRun run = Run({"list", "2147483648"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, "186016\t周杰伦 - 晴天\n2147483649\t五月天 - 倔强 🎸\n3\tQ - Tab_here_and a line\n");
  EXPECT_EQ(run.errors, "");
  ASSERT_EQ(services.playlistSite.RequestCount(), 1u);
  EXPECT_EQ(services.playlistSite.LastRequest()->target, "/playlist?id=2147483648");
}

TEST_F(ListTest, APlaylistWithoutSongsEndsWithStatusOneAndSaysWhy) {
  services.ServePlaylist("1", PageWithoutSongArray());
  test_support::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"no song list", {"list", "1", "--playlist-host", services.PlaylistHost()}},
      {"HTTP 404", {"list", "2", "--playlist-host", services.PlaylistHost()}},
      {"unreachable", {"list", "1", "--playlist-host", "127.0.0.1:" + std::to_string(closed.Port())}},
  };
  for (const Case& entry : cases) {
    const ProgramRun run = RunBare(entry.arguments);
    EXPECT_EQ(run.exitCode, 1) << entry.name << "\n" << Describe(run);
    EXPECT_EQ(run.out, "") << entry.name;
    EXPECT_TRUE(run.errors.starts_with("velbrook: ")) << entry.name << "\n" << run.errors;
  }
}

TEST_F(ListTest, ABadCommandLineEndsWithStatus64AndTheUsage) {
  const std::vector<std::vector<std::string>> cases = {{"fetch", "1"},   {"list"},
                                                       {"list", "12ab"}, {"list", "1", "--jobs", "4"},
                                                       {"-q"},           {"save", "1", "a", "b"}};
  for (const std::vector<std::string>& arguments : cases) {
    const ProgramRun run = RunBare(arguments);
    EXPECT_EQ(run.exitCode, 64) << Describe(run);
    EXPECT_TRUE(run.errors.starts_with("velbrook: ")) << run.errors;
    EXPECT_NE(run.errors.find("Usage: velbrook"), std::string::npos) << run.errors;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(services.playlistSite.RequestCount(), 0u);
}

TEST_F(ListTest, HelpAndVersionGoToStandardOutput) {
  ProgramRun run = RunBare({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.starts_with("velbrook ")) << run.out;
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  run = RunBare({"list", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: velbrook")) << run.out;
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace velbrook::test
