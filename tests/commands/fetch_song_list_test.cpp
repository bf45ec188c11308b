/*
 * Checks that fetching a playlist page by its id fills the window's list with one "artist - title"
 * line per song, each carrying the song's id as its value. Each test serves a page built by
 * PlaylistPage through the fixture's fake playlist site, then calls Fetch with an id. It then
 * reads back the list lines and values, the texts shown in 标签2 and 按钮2, the requests the site
 * received and the FetchResult. A failed fetch empties the list, shows a count of zero and reports
 * why in the FetchResult.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/fetch_song_list.h"
#include "tests/commands/command_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using test_support::Response;

// Kept as text because the fetch puts it into the request target unchanged, as the first test
// checks.
constexpr char kPlaylistId[] = "24381616";

class FetchSongListTest : public CommandTest {};

// The first song has two artists, A and B, but only A appears in its line.
TEST_F(FetchSongListTest, ThreeSongsShowTheFirstArtistAndTheIdentifier) {
  services.ServePlaylist(
      kPlaylistId, PlaylistPage({FixtureSong::Of(123, "T", {"A", "B"}), FixtureSong::Of(456, "U", {"C"}),
                                 FixtureSong::Of(789, "V", {"D"})}));
  Fetch(kPlaylistId);

  EXPECT_EQ(Lines(), (std::vector<std::string>{"A - T", "C - U", "D - V"}));
  EXPECT_EQ(Values(), (std::vector<std::int64_t>{123, 456, 789}));
  // The label counts the listed songs, here 3, and the button is set to its start caption.
  EXPECT_EQ(Shown(Control::标签2), "共采集到3首歌");
  EXPECT_EQ(Shown(Control::按钮2), "开始下载");
  // ASSERT stops the test here if no request was made, so LastRequest is never read in that case.
  ASSERT_EQ(services.playlistSite.RequestCount(), 1u);
  EXPECT_EQ(services.playlistSite.LastRequest()->target, std::string("/playlist?id=") + kPlaylistId);
  EXPECT_EQ(services.playlistSite.LastRequest()->method, "GET");
}

// Titles and names in several scripts, songs that lack fields, and identifiers beyond 32 bits.
TEST_F(FetchSongListTest, RealisticPageGivesOneLinePerSong) {
  // Pairs a song placed on the page with the exact line and value expected for it.
  struct Case {
    FixtureSong song;
    const char* line;
    std::int64_t value;
  };
  // Missing artists, a nameless artist or a missing title leave that side of " - " empty, and a
  // missing id gives value 0. Ids 2^31 and 2^53-1 must survive in 64 bits, "-5" stays negative,
  // and an id written with quotes, spaces and a trailing word still gives 42.
  const std::vector<Case> cases = {
      {FixtureSong::Of(186016, "晴天", {"周杰伦"}), "周杰伦 - 晴天", 186016},
      {FixtureSong::Of(386538, "倔强 🎸", {"五月天", "阿信"}), "五月天 - 倔强 🎸", 386538},
      {FixtureSong::Of(7, "𠮷野家 ©", {"Ólafur Arnalds"}), "Ólafur Arnalds - 𠮷野家 ©", 7},
      {FixtureSong::Of(8, "Say \"hi\" \\ & <b>", {"A&B"}), "A&B - Say \"hi\" \\ & <b>", 8},
      {FixtureSong{"9", "无歌手", std::nullopt}, " - 无歌手", 9},
      {FixtureSong{"10", "无名歌手", std::vector<FixtureArtist>{{std::nullopt}}}, " - 无名歌手", 10},
      {FixtureSong{std::nullopt, "无编号", std::vector<FixtureArtist>{{"某人"}}}, "某人 - 无编号", 0},
      {FixtureSong{"11", std::nullopt, std::vector<FixtureArtist>{{"某人"}}}, "某人 - ", 11},
      {FixtureSong::Of(2147483648, "大", {"X"}), "X - 大", 2147483648},
      {FixtureSong::Of(9007199254740991, "更大", {"X"}), "X - 更大", 9007199254740991},
      {FixtureSong{"-5", "负", std::vector<FixtureArtist>{{"X"}}}, "X - 负", -5},
      {FixtureSong{"\" 42 首\"", "文字编号", std::vector<FixtureArtist>{{"X"}}}, "X - 文字编号", 42},
  };
  std::vector<FixtureSong> songs;
  for (const Case& c : cases) songs.push_back(c.song);
  services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  Fetch(kPlaylistId);

  // ASSERT keeps the loop below from reading items past the end of a shorter list.
  ASSERT_EQ(window.ListCount(), static_cast<int>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    // The item text is converted back to UTF-8 before it is compared with the expected line.
    EXPECT_EQ(Utf8(window.ListItemText(static_cast<int>(i))), cases[i].line);
    EXPECT_EQ(window.ListItemValue(static_cast<int>(i)), cases[i].value);
  }
  // With 12 cases this expects "共采集到12首歌".
  EXPECT_EQ(Shown(Control::标签2), "共采集到" + std::to_string(cases.size()) + "首歌");
}

TEST_F(FetchSongListTest, OnlyTheFirstArrayCountsAndASecondFetchReplacesTheList) {
  PageOptions options;
  // The page carries a second song array, whose song must not be listed.
  options.secondArray = std::vector<FixtureSong>{FixtureSong::Of(9, "相似", {"别人"})};
  services.ServePlaylist(
      kPlaylistId,
      PlaylistPage({FixtureSong::Of(1, "一", {"甲"}), FixtureSong::Of(2, "二", {"乙"})}, options));
  Fetch(kPlaylistId);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"甲 - 一", "乙 - 二"}));

  // The caption is changed first so the check below shows that the second fetch sets it again.
  window.SetCaption(Control::按钮2, Utf8ToText("别的"));
  services.ServePlaylist("77", PlaylistPage({FixtureSong::Of(3, "三", {"丙"})}));
  // A fetch of another id replaces the two earlier lines rather than adding to them.
  Fetch("77");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"丙 - 三"}));
  EXPECT_EQ(Values(), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(Shown(Control::标签2), "共采集到1首歌");
  EXPECT_EQ(Shown(Control::按钮2), "开始下载");
}

// Without a song array there is no song at all: no line made of nothing, nothing for a run to save.
// The fetch tells its caller why.
TEST_F(FetchSongListTest, NoSongArrayLeavesTheListEmptyAndSaysWhy) {
  // é is first written as the bytes C3 A9 and then replaced by the single byte E9.
  std::string latin1Page = PlaylistPage({FixtureSong::Of(1, "Caf\xC3\xA9", {"X"})});
  latin1Page.replace(latin1Page.find("\xC3\xA9"), 2, "\xE9");  // one byte that is not UTF-8
  std::string cutPage = PlaylistPage({FixtureSong::Of(1, "一", {"甲"})});
  // Cuts 20 bytes starting at the "pst" key.
  cutPage.erase(cutPage.find("\"pst\""), 20);  // the array no longer parses
  std::string tooMany = "[{}";
  // Yields kMaxListedSongs + 1 empty objects; if the limit were 3, the text would be
  // "[{},{},{},{}]".
  for (std::size_t i = 1; i <= kMaxListedSongs; ++i) tooMany += ",{}";
  tooMany += "]";
  std::string tooManyPage = PlaylistPage({});
  // Replaces the two bytes "[]" of an empty playlist's array, just before </textarea>, with the
  // oversized array.
  tooManyPage.replace(tooManyPage.find("[]</textarea>"), 2, tooMany);

  struct Case {
    const char* what;
    Response answer;
    FetchFailure failure;
    int status;
  };
  // Only the error page expects a nonzero httpStatus; 256 MiB plus one byte is 268435457 bytes.
  const std::vector<Case> cases = {
      {"a page without the array", test_support::HtmlResponse(PageWithoutSongArray()),
       FetchFailure::kNoSongArray, 0},
      {"a playlist of no songs", test_support::HtmlResponse(PlaylistPage({})), FetchFailure::kNoSongArray, 0},
      {"a page that is not UTF-8", test_support::HtmlResponse(latin1Page), FetchFailure::kNoSongArray, 0},
      {"an array that does not parse", test_support::HtmlResponse(cutPage), FetchFailure::kArrayNotEvaluable,
       0},
      {"one song more than a playlist may hold", test_support::HtmlResponse(tooManyPage),
       FetchFailure::kTooManySongs, 0},
      {"an error page", test_support::NotFoundHtml(), FetchFailure::kPageNotFetched, 404},
      {"an empty body", test_support::HtmlResponse(""), FetchFailure::kPageNotFetched, 0},
      {"a page one byte past 256 MiB", test_support::StreamedPattern((std::uint64_t{256} << 20) + 1),
       FetchFailure::kPageNotFetched, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A stale item is added before each case, so the ListCount check proves that a failed fetch
    // clears the list.
    window.AddListItem("left over", 1);
    // Serving on "/playlist" answers whatever id is asked for.
    services.playlistSite.Serve("/playlist", c.answer);
    const FetchResult result = Fetch(kPlaylistId);
    EXPECT_EQ(result.listed, 0);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.httpStatus, c.status);
    EXPECT_EQ(window.ListCount(), 0);
    EXPECT_EQ(Shown(Control::标签2), "共采集到0首歌");
    EXPECT_EQ(Shown(Control::按钮2), "开始下载");
  }

  // An error status whose page lists songs all the same lists them, as any page would.
  Response listedAnyway = test_support::HtmlResponse(PlaylistPage({FixtureSong::Of(1, "一", {"甲"})}));
  // The list is filled despite the 500 status, because the page's content decides the outcome.
  listedAnyway.status = 500;
  services.playlistSite.Serve("/playlist", listedAnyway);
  const FetchResult listed = Fetch(kPlaylistId);
  EXPECT_EQ(listed.listed, 1);
  EXPECT_EQ(listed.failure, FetchFailure::kNone);

  test_support::ClosedPort closed;
  // Without a usable closed port the unreachable case below would test nothing.
  ASSERT_TRUE(closed.Ok());
  window.AddListItem("left over", 1);
  // Calls FetchSongList directly so it can point at a local address whose port refuses the
  // connection.
  const FetchResult unreached = FetchSongList(window, "127.0.0.1:" + std::to_string(closed.Port()));
  EXPECT_EQ(unreached.failure, FetchFailure::kPageNotFetched);
  EXPECT_EQ(unreached.httpStatus, 0);
  EXPECT_EQ(window.ListCount(), 0);
  EXPECT_EQ(Shown(Control::标签2), "共采集到0首歌");
}

TEST_F(FetchSongListTest, TheUrlCarriesTheBoxTextAsItIs) {
  services.playlistSite.Serve("/playlist", test_support::HtmlResponse(PageWithoutSongArray()));
  // 2^53+1 would round to ...992 as a double, so the target must keep the exact digits.
  Fetch("9007199254740993");  // beyond 32 bits, and beyond a double's precision
  // An empty box still makes a request, ending in "id=" with nothing after it.
  Fetch("");
  // A page without a song array also asks the host's playlist interface; only the pages count here.
  EXPECT_EQ(services.PlaylistPagesAsked(),
            (std::vector<std::string>{"/playlist?id=9007199254740993", "/playlist?id="}));
}

}  // namespace
}  // namespace velbrook::test
