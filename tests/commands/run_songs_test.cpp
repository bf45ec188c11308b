// The command line's run over the fixture services in this process, where ThreadSanitizer sees every
// worker: many songs side by side end as one song at a time would, which song owns each file
// included.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/fetch_song_list.h"
#include "commands/run_songs.h"
#include "tests/commands/fake_window.h"
#include "tests/support/encoding.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

constexpr char kPlaylistId[] = "31";

std::string SongBytes(std::int64_t id) {
  return test_support::PatternBytes(2000 + static_cast<std::uint64_t>(id), static_cast<std::uint32_t>(id));
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The songs under way that wait for their file name. A song asks whether to stop only while it
// waits: for its name, or for a retry after a failed try.
class Waiters {
 public:
  void Started(int index) {
    const std::lock_guard lock(mutex_);
    current_[std::this_thread::get_id()] = index;
  }
  void Ended() {
    const std::lock_guard lock(mutex_);
    current_.erase(std::this_thread::get_id());
  }
  void AskedToStop() {
    {
      const std::lock_guard lock(mutex_);
      const auto found = current_.find(std::this_thread::get_id());
      if (found == current_.end()) return;
      waiting_.insert(found->second);
    }
    changed_.notify_all();
  }
  // Waits, up to `limit`, until every song of `indices` waits.
  void AwaitAll(const std::vector<int>& indices, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    (void)changed_.wait_for(lock, limit, [&] {
      for (const int index : indices) {
        if (waiting_.count(index) == 0) return false;
      }
      return true;
    });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::thread::id, int> current_;  // the song that each worker has under way
  std::set<int> waiting_;
};

// What became of each song, by list index. The run's calls come one at a time.
class Outcomes : public RunObserver {
 public:
  explicit Outcomes(std::shared_ptr<Waiters> waiters) : waiters_(std::move(waiters)) {}
  void SongStarted(int index, int count, const Text& /*line*/) override {
    results.resize(static_cast<std::size_t>(count));
    waiters_->Started(index);
  }
  void SongEnded(int index, const SongResult& result) override {
    results.at(static_cast<std::size_t>(index)) = result;
    waiters_->Ended();
  }
  bool ShouldStop() override {
    waiters_->AskedToStop();
    return false;
  }
  std::vector<SongResult> results;

 private:
  std::shared_ptr<Waiters> waiters_;
};

class RunSongsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    folder = std::filesystem::temp_directory_path() /
             ("velbrook-run-songs-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    ASSERT_TRUE(std::filesystem::create_directories(folder));
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  // Fetches the playlist and saves it with `jobs` songs at once; what became of each song.
  std::vector<SongResult> FetchAndSave(int jobs, RunSummary& summary) {
    FakeWindow window(kPlaylistId, folder.string());
    const FetchResult fetched = FetchSongList(window, services.PlaylistHost());
    EXPECT_EQ(fetched.failure, FetchFailure::kNone);
    Outcomes outcomes(waiters);
    RunSongsOptions options;
    options.jobs = jobs;
    options.retries = 0;
    summary = RunSongs(window, services.ResolverHost(), options, outcomes);
    return outcomes.results;
  }

  FixtureServices services;
  // Shared with the servers' threads, which outlive this object's members.
  std::shared_ptr<Waiters> waiters = std::make_shared<Waiters>();
  std::filesystem::path folder;
  static inline int counter = 0;
};

// Pairs of songs of one list line, a studio and a live version: the earlier of each pair owns the
// file and the later is skipped, even where the later has no media address, however the sixteen
// workers meet.
TEST_F(RunSongsTest, TheEarlierOfTwoSongsOfOneNameOwnsItsFileWithManyAtOnce) {
  constexpr int kPairs = 300;
  std::vector<FixtureSong> songs;
  for (int pair = 0; pair < kPairs; ++pair) {
    const std::int64_t studio = 2 * pair + 1;
    const std::int64_t live = studio + 1;
    songs.push_back(FixtureSong::Of(studio, "晴天 " + std::to_string(pair), {"A"}));
    songs.push_back(FixtureSong::Of(live, "晴天 " + std::to_string(pair), {"A"}));
    services.ServeSong(studio, test_support::OkResponse(SongBytes(studio), "audio/mpeg"));
    if (pair % 2 == 0) {
      services.ServeSong(live, test_support::OkResponse(SongBytes(live), "audio/mpeg"));
    } else {
      services.AnswerResolver(live, test_support::JsonResponse(R"({"url":null})"));
    }
  }
  services.ServePlaylist(kPlaylistId, PlaylistPage(songs, PageOptions{1024, std::nullopt, 0}));

  RunSummary summary;
  const std::vector<SongResult> results = FetchAndSave(16, summary);
  EXPECT_EQ(summary.takenUp, 2 * kPairs);
  EXPECT_EQ(summary.failed, 0);
  ASSERT_EQ(results.size(), static_cast<std::size_t>(2 * kPairs));
  int wrongOwners = 0;
  for (int pair = 0; pair < kPairs; ++pair) {
    const std::string name = "A - 晴天 " + std::to_string(pair) + ".mp3";
    const SongResult& studio = results[static_cast<std::size_t>(2 * pair)];
    const SongResult& live = results[static_cast<std::size_t>(2 * pair + 1)];
    const bool right = ReadWhole(folder / name) == SongBytes(2 * pair + 1) &&
                       studio.kind == SongResult::Kind::kSaved && live.kind == SongResult::Kind::kSkipped;
    if (!right) ++wrongOwners;
    EXPECT_TRUE(right) << name << ": the earlier song's kind " << static_cast<int>(studio.kind)
                       << ", the later's " << static_cast<int>(live.kind);
  }
  EXPECT_EQ(wrongOwners, 0);
}

// Groups of four songs of one list line whose first fails only once the other three all wait for the
// name: the second of each group owns the file, as with one song at a time, and the rest are skipped.
TEST_F(RunSongsTest, TheSongsOfOneNameTakeItInListOrder) {
  constexpr int kGroups = 8;
  constexpr int kGroupSongs = 4;
  std::vector<FixtureSong> songs;
  for (int group = 0; group < kGroups; ++group) {
    const int first = group * kGroupSongs;
    std::vector<int> followers;
    for (int k = 0; k < kGroupSongs; ++k) {
      const std::int64_t id = first + k + 1;
      songs.push_back(FixtureSong::Of(id, "晴天 " + std::to_string(group), {"A"}));
      if (k > 0) {
        followers.push_back(first + k);
        services.ServeSong(id, test_support::OkResponse(SongBytes(id), "audio/mpeg"));
      }
    }
    services.media.Handle("/songs/" + std::to_string(first + 1) + ".mp3",
                          [waiters = waiters, followers](const test_support::RecordedRequest&) {
                            waiters->AwaitAll(followers, std::chrono::seconds(10));
                            return test_support::NotFoundHtml();
                          });
  }
  services.ServePlaylist(kPlaylistId, PlaylistPage(songs, PageOptions{1024, std::nullopt, 0}));

  RunSummary summary;
  const std::vector<SongResult> results = FetchAndSave(16, summary);
  EXPECT_EQ(summary.takenUp, kGroups * kGroupSongs);
  EXPECT_EQ(summary.failed, kGroups);
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kGroups * kGroupSongs));
  for (int group = 0; group < kGroups; ++group) {
    const std::string name = "A - 晴天 " + std::to_string(group) + ".mp3";
    const std::size_t first = static_cast<std::size_t>(group * kGroupSongs);
    std::vector<SongResult::Kind> kinds;
    for (std::size_t k = 0; k < kGroupSongs; ++k) kinds.push_back(results[first + k].kind);
    EXPECT_EQ(kinds, (std::vector<SongResult::Kind>{SongResult::Kind::kFailed, SongResult::Kind::kSaved,
                                                    SongResult::Kind::kSkipped, SongResult::Kind::kSkipped}))
        << name;
    EXPECT_TRUE(ReadWhole(folder / name) == SongBytes(static_cast<std::int64_t>(first) + 2)) << name;
  }
}

}  // namespace
}  // namespace velbrook::test
