// `velbrook list`, the command line's errors and the program's start without a display.
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"
#include "tests/support/test_text.h"

namespace velbrook::test {
namespace {

using ListTest = CliTest;

// The tab and the newline in the third title both become "_" in the printed line, so
// "Tab\there\nand a line" is shown as "Tab_here_and a line". Only the first artist is named, so
// "晴天" by two artists reads "周杰伦 - 晴天".
TEST_F(ListTest, PrintsOneLinePerSongInUtf8WithoutADisplay) {
  services.ServePlaylist("2147483648", PlaylistPage({FixtureSong::Of(186016, "晴天", {"周杰伦", "阿信"}),
                                                     FixtureSong::Of(2147483649, "倔强 🎸", {"五月天"}),
                                                     FixtureSong::Of(3, "Tab\there\nand a line", {"Q"})}));
  // Options after the arguments, as before them.
  const ProgramRun run = Run({"list", "2147483648"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, "186016\t周杰伦 - 晴天\n2147483649\t五月天 - 倔强 🎸\n3\tQ - Tab_here_and a line\n");
  EXPECT_EQ(run.errors, "");
  // Exactly one request reaches the playlist site, and its target carries the id unchanged,
  // including an id above 2^31.
  ASSERT_EQ(services.playlistSite.RequestCount(), 1u);
  EXPECT_EQ(services.playlistSite.LastRequest()->target, "/playlist?id=2147483648");
}

// In JSON mode each song's "id" is written with the digits from the page, so ids past 2^53 keep
// their exact value.
TEST_F(ListTest, JsonListsEverySongWithTheIdAsThePageWritesIt) {
  FixtureSong large = FixtureSong::Of(0, "大", {"A", "B"});
  large.id = "9007199254740993";  // 2^53 + 1, which a double cannot hold
  services.ServePlaylist("7",
                         PlaylistPage({FixtureSong::Of(2147483648, "晴天", {"周杰伦", "阿信"}),
                                       FixtureSong::Of(9007199254740991, "a/b: \"c\"\t", {"Q"}), large}));
  const ProgramRun run = Run({"list", "--json", "7"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.errors, "");
  // The fixture page gives every song this album and duration, so the three objects below share
  // the text.
  const std::string album = R"("album": "专辑", "duration_ms": 269000)";
  // "line" keeps the raw title, escaped only as JSON needs. "file" rewrites the characters a file
  // name cannot hold. For "a/b: \"c\"\t" the slash and the tab become "_", the colon becomes the
  // full-width "：" and each quote becomes "＂".
  EXPECT_EQ(run.out,
            "[\n"
            R"(  {"id": 2147483648, "title": "晴天", "artists": ["周杰伦", "阿信"], )" +
                album +
                R"(, "line": "周杰伦 - 晴天", "file": "周杰伦 - 晴天.mp3"},)"
                "\n"
                R"(  {"id": 9007199254740991, "title": "a/b: \"c\"\t", "artists": ["Q"], )" +
                album +
                R"(, "line": "Q - a/b: \"c\"\t", "file": "Q - a_b： ＂c＂_.mp3"},)"
                "\n"
                R"(  {"id": 9007199254740993, "title": "大", "artists": ["A", "B"], )" +
                album +
                R"(, "line": "A - 大", "file": "A - 大.mp3"})"
                "\n"
                "]\n");

  // A song without album, duration or artists' names has nulls and empty lists.
  services.ServePlaylist("8",
                         "<html><textarea>[{\"id\":1,\"name\":\"T\",\"artists\":[{\"id\":2}]}]"
                         "</textarea></html>");
  // "--json" placed after the playlist id is accepted as well.
  const ProgramRun bare = Run({"list", "8", "--json"});
  EXPECT_EQ(bare.exitCode, 0) << Describe(bare);
  // The artist has an id but no name, so "artists" is empty and the line and file name start with
  // " - ".
  EXPECT_EQ(bare.out,
            "[\n"
            R"(  {"id": 1, "title": "T", "artists": [], "album": null, "duration_ms": null, )"
            R"("line": " - T", "file": " - T.mp3"})"
            "\n]\n");
}

// Titles whose GB18030 bytes end in a backslash's ("誠") beside ids past 2^53: every id keeps its
// digits, in the lines and in the JSON; an id that no 64-bit whole number holds has no digits to show.
TEST_F(ListTest, IdsKeepEveryDigitWhateverTheTitlesBeforeThem) {
  // The ids are written into the page as raw text. "1.5" is not a whole number, and the last id is
  // near the bottom of the signed 64-bit range.
  const std::vector<std::pair<std::string, std::string>> songs = {
      {"9007199254740993", "赤誠"}, {"9007199254740995", "誠"}, {"1.5", "淺"}, {"-9223372036854775807", "x"}};
  std::vector<FixtureSong> fixtures;
  for (const auto& [id, title] : songs) {
    FixtureSong song = FixtureSong::Of(0, title, {"A"});
    song.id = id;
    // Each fixture gets a duration here, since FixtureSong::Of was passed no song-specific values.
    song.duration = "1000";
    fixtures.push_back(song);
  }
  services.ServePlaylist("7", PlaylistPage(fixtures));
  const ProgramRun run = Run({"list", "7"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  // In the text lines the "1.5" song gets an empty id field before its tab, while the negative id
  // prints in full.
  EXPECT_EQ(run.out,
            "9007199254740993\tA - 赤誠\n9007199254740995\tA - 誠\n\tA - 淺\n-9223372036854775807\tA - x\n");

  const ProgramRun json = Run({"list", "--json", "7"});
  EXPECT_EQ(json.exitCode, 0) << Describe(json);
  // JSON output still writes each id exactly as the page gave it, "1.5" included. Each title
  // follows its id directly.
  for (const auto& [id, title] : songs) {
    const std::string object = R"({"id": )" + id + R"(, "title": ")" + title + "\"";
    EXPECT_NE(json.out.find(object), std::string::npos) << object << "\n" << json.out;
  }
}

TEST_F(ListTest, APlaylistWithoutSongsEndsWithStatusOneAndSaysWhy) {
  test_support::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  // Points at a port with no listener, for the "no answer" case.
  const std::string nowhere = "127.0.0.1:" + std::to_string(closed.Port());
  // The playlist site cuts the song array short on this page.
  const std::string whole = PlaylistPage({FixtureSong::Of(1, "T", {"A"}), FixtureSong::Of(2, "U", {"B"})});
  // Keeps the page up to the second song's title and then closes the array, so the list is
  // truncated mid-object.
  const std::string cut = whole.substr(0, whole.find("\"U\"")) + "}]</textarea></html>";
  // A hostile page of millions of empty songs is refused by its count, before any parse.
  const std::string empties = "[" + test_support::Repeat("{},", 2999999) + "{}]</textarea>";
  // Swaps the page's song array, from its first "[{" on, for the oversized one.
  const std::string many = whole.substr(0, whole.find("[{")) + empties + "</html>";
  const std::map<std::string, std::string> pages = {{"1", PageWithoutSongArray()}, {"3", cut}, {"4", many}};
  services.playlistSite.Handle("/playlist", [pages](const test_support::RecordedRequest& request) {
    // An id missing from the map, like "2", or a request without an id gets a 404 page.
    const auto found = pages.find(request.QueryParam("id").value_or(""));
    return found == pages.end() ? test_support::NotFoundHtml() : test_support::HtmlResponse(found->second);
  });
  struct Case {
    std::string id;
    std::string host;
    std::string reason;
  };
  const Case cases[] = {
      {"1", services.PlaylistHost(), "the playlist page holds no song list"},
      {"2", services.PlaylistHost(),
       "the playlist page could not be fetched: " + services.PlaylistHost() + " answered HTTP 404"},
      {"3", services.PlaylistHost(), "the playlist page's song list is cut off or malformed"},
      {"4", services.PlaylistHost(), "the playlist page lists more than 100000 songs"},
      {"1", nowhere, "the playlist page could not be fetched: no answer from " + nowhere},
  };
  for (const Case& entry : cases) {
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunBare({"list", entry.id, "--playlist-host", entry.host});
    // Every failing case must end within ten seconds, including the one that connects to the
    // closed port.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << entry.reason;
    EXPECT_EQ(run.exitCode, 1) << entry.reason << "\n" << Describe(run);
    EXPECT_EQ(run.out, "") << entry.reason;
    // Only the start of the error text is fixed, so further detail may follow the reason.
    EXPECT_TRUE(run.errors.starts_with("velbrook: " + entry.reason)) << entry.reason << "\n" << run.errors;
  }
  // save says the same and saves nothing.
  const ProgramRun run = RunBare({"save", "2", Songs().string(), "--playlist-host", services.PlaylistHost()});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_TRUE(run.errors.starts_with("velbrook: the playlist page could not be fetched")) << run.errors;
  // The failed fetch must leave the song folder empty.
  EXPECT_TRUE(SongFolderEntries().empty());
}

TEST_F(ListTest, CtrlCDuringTheFetchEndsTheProgramWithinASecond) {
  test_support::Response slow = test_support::HtmlResponse(PlaylistPage({FixtureSong::Of(1, "T", {"A"})}));
  // The headers are held back for five seconds, so the interrupt lands while the fetch is still
  // waiting.
  slow.delayBeforeHeaders = std::chrono::seconds(5);
  services.playlistSite.Serve("/playlist", slow);
  RunOptions options;
  // Fires once the playlist site has recorded a request; the argument is not used.
  options.interruptWhen = [this](const std::string&) { return services.playlistSite.RequestCount() > 0; };
  const ProgramRun run = Run({"list", "1"}, options);
  // Exit status 130 is 128 plus the SIGINT signal number 2.
  EXPECT_EQ(run.exitCode, 130) << Describe(run);
  ASSERT_TRUE(run.interruptToExit.has_value());
  EXPECT_LT(*run.interruptToExit, std::chrono::milliseconds(1000));
  std::cout << "from SIGINT to the end: " << run.interruptToExit->count() << " ms\n";
  EXPECT_EQ(run.errors, "velbrook: interrupted\n");
  EXPECT_EQ(run.out, "");
}

TEST_F(ListTest, ABadCommandLineEndsWithStatus64AndTheUsage) {
  // Each case is a usage error: an unknown command, a missing id, a non-numeric id, an option
  // "save" does not take, zero jobs, an option with no command, and one argument too many.
  const std::vector<std::vector<std::string>> cases = {
      {"fetch", "1"},           {"list"}, {"list", "12ab"},       {"save", "1", "--json"},
      {"save", "1", "-j", "0"}, {"-q"},   {"save", "1", "a", "b"}};
  for (const std::vector<std::string>& arguments : cases) {
    const ProgramRun run = RunBare(arguments);
    // 64 is the sysexits code for a usage error.
    EXPECT_EQ(run.exitCode, 64) << Describe(run);
    EXPECT_TRUE(run.errors.starts_with("velbrook: ")) << run.errors;
    EXPECT_NE(run.errors.find("Usage: velbrook"), std::string::npos) << run.errors;
    EXPECT_EQ(run.out, "");
  }
  // A bad command line never reaches the network.
  EXPECT_EQ(services.playlistSite.RequestCount(), 0u);
}

TEST_F(ListTest, HelpAndVersionGoToStandardOutput) {
  ProgramRun run = RunBare({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.starts_with("velbrook ")) << run.out;
  // The version text is a single line: its only newline is its last character.
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  run = RunBare({"list", "--help"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.starts_with("Usage: velbrook")) << run.out;
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace velbrook::test
