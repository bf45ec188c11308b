// A playlist page that holds no song array leaves the listing to the same host's public playlist
// interface, read with the same bounds and exact ids; a page with an array never asks it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/code_page.h"
#include "commands/fetch_song_list.h"
#include "commands/member_array.h"
#include "tests/commands/fake_window.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

constexpr char kPlaylistId[] = "77";
// Only requests to this path are counted by InterfaceRequests, so requests for the page itself
// never add to the count.
constexpr char kInterfacePath[] = "/api/playlist/detail";

// The interface's answer for a playlist of `songs`: the tracks under result, after a creator whose
// own "tracks" must not be taken for them.
std::string InterfaceAnswer(const std::vector<FixtureSong>& songs) {
  // The playlist name holds "]}" and an escaped quote inside a string, so a reader that counts
  // brackets without knowing about strings would end "result" too early. The creator's "tracks"
  // comes before the real one, so taking the first "tracks" it meets would list the wrong array.
  return R"({"result":{"id":77,"name":"a ]} \"list","creator":{"nickname":"x","tracks":[{"id":1}]},)"
         R"("tracks":)" +
         SongArrayJson(songs) + R"(,"trackCount":)" + std::to_string(songs.size()) + R"(},"code":200})";
}

// MemberArrayText returns the array's exact source text, inner spaces included, only when each
// named member is an object member one level below the last; otherwise it returns nothing.
TEST(MemberArrayTest, TheArrayIsFoundAtItsPathOnly) {
  struct Case {
    std::string json;
    std::optional<std::string> array;
  };
  // A top-level "tracks" beside an empty result does not count. An array "result", a null
  // "tracks", an unclosed array and a top-level array all give nothing, so only an object path
  // that ends in a complete array matches.
  const std::vector<Case> cases = {
      {R"({"result":{"tracks":[1,2]}})", "[1,2]"},
      {R"( { "result" : { "a" : "x]}", "tracks" : [ {"b":[1]} , 2 ] } } )", R"([ {"b":[1]} , 2 ])"},
      {R"({"result":{"creator":{"tracks":[9]},"tracks":[3]}})", "[3]"},
      {R"({"tracks":[1],"result":{}})", std::nullopt},
      {R"({"result":[{"tracks":[1]}]})", std::nullopt},
      {R"({"result":{"tracks":null}})", std::nullopt},
      {R"({"result":{"tracks":[1,2)", std::nullopt},
      {R"(["result",{"tracks":[1]}])", std::nullopt},
      // "誠" ends in the byte of a backslash in GB18030: the string ends at its quote all the same.
      {Utf8ToText(R"({"result":{"name":"赤誠","tracks":["赤誠"]}})"), Utf8ToText(R"(["赤誠"])")},
  };
  for (const Case& c : cases) {
    // The found view points into c.json, so it is copied into a string before the comparison and
    // the failure message.
    const std::optional<std::string_view> found = MemberArrayText(c.json, {"result", "tracks"});
    EXPECT_EQ(found ? std::optional<std::string>(std::string(*found)) : std::nullopt, c.array) << c.json;
  }
}

class InterfaceFallbackTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp ends the test before any fetch if the fixture services did not start.
  void SetUp() override { ASSERT_TRUE(services.Started()); }

  void ServeInterface(test_support::Response response) {
    services.playlistSite.Serve(kInterfacePath, std::move(response));
  }

  std::size_t InterfaceRequests() const {
    std::size_t count = 0;
    for (const test_support::RecordedRequest& request : services.playlistSite.Requests()) {
      if (request.Path() == kInterfacePath) ++count;
    }
    return count;
  }

  // `records` may be null, and then the fetch fills only the window's list.
  FetchResult Fetch(FakeWindow& window, SongRecords* records = nullptr) {
    return FetchSongList(window, services.PlaylistHost(), records);
  }

  FixtureServices services;
};

TEST_F(InterfaceFallbackTest, APageWithoutSongsIsListedFromTheInterface) {
  FixtureSong beyond = FixtureSong::Of(0, "远", {"乙"});
  beyond.id = "9007199254740993";
  beyond.albumJson = R"({"name":"专辑","picUrl":"http://pictures.invalid/1.jpg"})";
  const std::vector<FixtureSong> songs = {FixtureSong::Of(186016, "晴天", {"周杰伦", "某人"}), beyond};
  // The page answers without a song array, which is the only case that makes the fetch fall back
  // to the interface.
  services.ServePlaylist(kPlaylistId, PageWithoutSongArray());
  ServeInterface(test_support::JsonResponse(InterfaceAnswer(songs)));

  FakeWindow window(kPlaylistId, "");
  SongRecords records;
  const FetchResult result = Fetch(window, &records);
  EXPECT_EQ(result.failure, FetchFailure::kNone);
  ASSERT_EQ(window.ListCount(), 2);
  // The item text uses only the first of the two artists, followed by " - " and the title.
  EXPECT_EQ(TextToUtf8(window.ListItemText(0)), "周杰伦 - 晴天");
  EXPECT_EQ(window.ListItemValue(0), 186016);
  EXPECT_EQ(window.ListItemValue(1), 9007199254740993);
  ASSERT_EQ(records.songs.size(), 2u);
  EXPECT_EQ(records.songs[1].id, "9007199254740993");
  // The album name comes from the "name" member of the song's album JSON; the picture address is
  // not part of it.
  EXPECT_EQ(TextToUtf8(records.songs[1].album), "专辑");
  EXPECT_EQ(records.songs[0].durationMs, 269000);
  EXPECT_EQ(InterfaceRequests(), 1u);
  // The interface is asked with the bare playlist id as its only query parameter.
  EXPECT_EQ(services.playlistSite.LastRequest()->target, std::string(kInterfacePath) + "?id=77");
}

// The interface is asked only for a page that answered without an array, and what it gives is bound
// like a page's array.
TEST_F(InterfaceFallbackTest, TheInterfaceIsAskedOnlyWhenThePageAnsweredWithoutSongs) {
  std::vector<FixtureSong> tooMany;
  // Holds kMaxListedSongs + 1 songs, one over the bound, so the interface's array is checked
  // against the same limit as a page's.
  for (std::size_t i = 0; i <= kMaxListedSongs; ++i) tooMany.push_back(FixtureSong::Of(1, "", {}));
  const std::string listing = InterfaceAnswer({FixtureSong::Of(5, "五", {"A"})});
  struct Case {
    const char* name;
    test_support::Response page;
    std::optional<test_support::Response> interface;
    FetchFailure failure;
    int listed;
    std::size_t interfaceRequests;
  };
  // A page with songs, or a missing page, never reaches the interface, so its request count is 0.
  // Every answer from the interface that holds no complete "result.tracks" array gives
  // kNoSongArray: a 404 code, a server error, or an answer cut in half inside its array. An empty
  // array gives no failure with 0 listed, which keeps an empty playlist apart from a missing
  // array.
  const std::vector<Case> cases = {
      {"a page with songs", test_support::HtmlResponse(PlaylistPage({FixtureSong::Of(1, "一", {"A"})})),
       test_support::JsonResponse(listing), FetchFailure::kNone, 1, 0},
      {"a page that is not there", test_support::NotFoundHtml(), test_support::JsonResponse(listing),
       FetchFailure::kPageNotFetched, 0, 0},
      {"an interface without the playlist", test_support::HtmlResponse(PageWithoutSongArray()),
       test_support::JsonResponse(R"({"code":404,"msg":"no such playlist"})"), FetchFailure::kNoSongArray, 0,
       1},
      {"an interface that fails", test_support::HtmlResponse(PageWithoutSongArray()),
       test_support::ServerErrorHtml(), FetchFailure::kNoSongArray, 0, 1},
      {"an interface whose tracks are cut off", test_support::HtmlResponse(PageWithoutSongArray()),
       test_support::JsonResponse(listing.substr(0, listing.size() / 2)), FetchFailure::kNoSongArray, 0, 1},
      {"an interface with too many songs", test_support::HtmlResponse(PageWithoutSongArray()),
       test_support::JsonResponse(InterfaceAnswer(tooMany)), FetchFailure::kTooManySongs, 0, 1},
      {"an interface with an empty playlist", test_support::HtmlResponse(PageWithoutSongArray()),
       test_support::JsonResponse(InterfaceAnswer({})), FetchFailure::kNone, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The same site serves both the page and the interface, and each case serves its own page and
    // answer before fetching.
    services.playlistSite.Serve("/playlist", c.page);
    ServeInterface(*c.interface);
    services.ClearRequests();
    // A fresh window for each case keeps items listed in an earlier case out of this case's count.
    FakeWindow window(kPlaylistId, "");
    const FetchResult result = Fetch(window);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.listed, c.listed);
    EXPECT_EQ(InterfaceRequests(), c.interfaceRequests);
  }
}

}  // namespace
}  // namespace velbrook::test
