// Song ids are the page's own digits, within the signed 64-bit range, from the list's item values to
// the resolver's request, in both runs; an id that no 64-bit whole number holds fails its song.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/fetch_song_list.h"
#include "commands/program_state.h"
#include "commands/run_downloads.h"
#include "commands/run_songs.h"
#include "commands/song_id.h"
#include "tests/commands/fake_window.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

constexpr char kPlaylistId[] = "64";

// A song whose "id" member is `idSource`, as JSON source, and whose title is `title`.
FixtureSong SongWithId(const std::string& idSource, const std::string& title) {
  FixtureSong song = FixtureSong::Of(0, title, {"A"});
  song.id = idSource;
  return song;
}

class RecordedResults : public RunObserver {
 public:
  void SongEnded(int index, const SongResult& result) override {
    results.resize(std::max(results.size(), static_cast<std::size_t>(index) + 1));
    results[static_cast<std::size_t>(index)] = result;
  }
  std::vector<SongResult> results;
};

class SongIdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    folder = std::filesystem::temp_directory_path() / ("velbrook-ids-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(std::filesystem::create_directories(folder));
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  FixtureServices services;
  std::filesystem::path folder;
};

TEST_F(SongIdsTest, EveryItemValueIsThePagesOwnNumber) {
  struct Case {
    const char* idSource;
    std::int64_t value;
  };
  const Case cases[] = {
      {"9007199254740993", 9007199254740993},  // 2^53 + 1, which the engine's numbers round
      {"9007199254740995", 9007199254740995},
      {"9223372036854775807", 9223372036854775807},
      {"-9223372036854775807", -9223372036854775807},
      {"-5", -5},
      {"0", 0},
      {"9223372036854775808", kUnusableSongId},   // beyond the range
      {"18446744073709551617", kUnusableSongId},  // beyond, and the same as 1 modulo 2^64
      {"-9223372036854775809", kUnusableSongId},
      {"1.5", kUnusableSongId},  // no whole number
      {"1e3", kUnusableSongId},
      {"1.0", kUnusableSongId},
      {"\"9007199254740993\"", 9007199254740993},  // a string is read as the text it holds
      {"\" 42 首\"", 42},
      {"\"99999999999999999999\"", kUnusableSongId},
      {"null", 0},  // no id at all
  };
  std::vector<FixtureSong> songs;
  for (const Case& c : cases) songs.push_back(SongWithId(c.idSource, "誠"));
  services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  FakeWindow window(kPlaylistId, folder.string());
  SongRecords records;
  ASSERT_EQ(FetchSongList(window, services.PlaylistHost(), &records).failure, FetchFailure::kNone);
  ASSERT_EQ(window.ListCount(), static_cast<int>(std::size(cases)));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(window.ListItemValue(static_cast<int>(i)), cases[i].value) << cases[i].idSource;
  }
}

// Each run asks the resolver for the ids as the page writes them, fails a song whose id no request
// can carry without asking anything, and skips such a song when its file is there already.
TEST_F(SongIdsTest, TheRunsAskForTheExactIdAndFailASongWithoutOne) {
  const std::vector<FixtureSong> songs = {SongWithId("9007199254740993", "一"), SongWithId("1.5", "二"),
                                          SongWithId("9223372036854775807", "三"),
                                          SongWithId("9223372036854775808", "四")};
  services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  for (const char* id : {"9007199254740993", "9223372036854775807"}) {
    services.media.Serve(std::string("/songs/") + id + ".mp3",
                         test_support::OkResponse("song " + std::string(id), "audio/mpeg"));
  }
  const std::vector<std::string> asked = {"9007199254740993", "9223372036854775807"};
  const std::vector<SongResult::Kind> kinds = {SongResult::Kind::kSaved, SongResult::Kind::kFailed,
                                               SongResult::Kind::kSaved, SongResult::Kind::kSkipped};

  for (const bool commandLine : {false, true}) {
    SCOPED_TRACE(commandLine ? "the command line's run" : "the window's run");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove(entry);
    std::ofstream(folder / "A - 四.mp3") << "saved before";
    services.ClearRequests();
    FakeWindow window(kPlaylistId, folder.string());
    ASSERT_EQ(FetchSongList(window, services.PlaylistHost()).listed, 4);
    RecordedResults log;
    RunSummary summary;
    if (commandLine) {
      RunSongsOptions options;
      options.jobs = 2;
      summary = RunSongs(window, services.ResolverHost(), options, log);
    } else {
      ProgramState state;
      summary = RunDownloads(window, state, services.ResolverHost(), &log);
    }
    std::vector<std::string> ids = services.ResolverIds();
    std::sort(ids.begin(), ids.end());  // songs side by side ask in any order
    EXPECT_EQ(ids, asked);
    ASSERT_EQ(log.results.size(), kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(log.results[i].kind, kinds[i]) << i;
    EXPECT_EQ(log.results[1].failure, SongFailure::kUnusableId);
    EXPECT_EQ(summary.failed, 1);
    std::ifstream saved(folder / "A - 一.mp3");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "song 9007199254740993");
  }
}

}  // namespace
}  // namespace velbrook::test
