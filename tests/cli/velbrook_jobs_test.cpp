// `velbrook save -j N`: songs side by side with the outcome of one song at a time, the terminal's
// lines, and Ctrl-C with several songs under way.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/encoding.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test_support::RecordedRequest;
using test_support::Response;

constexpr char kPlaylistId[] = "5";

// Each song gets 40000 plus its id bytes of its own pattern. For example, id 3 gives 40003 bytes,
// so no two songs' files are alike.
std::string SongBytes(std::int64_t id) {
  return test_support::PatternBytes(40000 + static_cast<std::uint64_t>(id), static_cast<std::uint32_t>(id));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class JobsTest : public CliTest {
 protected:
  // A playlist of songs titled `titles` by "A", ids 1, 2, ...; the media host answers each song after
  // `delay`, noting when each request came and when its answer was done.
  void ServeSongs(const std::vector<std::string>& titles, milliseconds delay) {
    std::vector<FixtureSong> songs;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      const auto id = static_cast<std::int64_t>(i + 1);
      songs.push_back(FixtureSong::Of(id, titles[i], {"A"}));
      // The servers' threads outlive this object's members: what they write is shared with them.
      services.media.Handle(std::string("/songs/") + std::to_string(id) + ".mp3",
                            [spans = spans_, id, delay](const RecordedRequest&) {
                              // The start is taken before the sleep, so each span covers the whole
                              // time the request was being answered.
                              const Clock::time_point start = Clock::now();
                              std::this_thread::sleep_for(delay);
                              // Handlers run on the servers' threads, several at once with -j 4,
                              // so each push onto the list is made under the lock.
                              const std::lock_guard lock(spans->mutex);
                              spans->list.push_back({start, Clock::now()});
                              return test_support::OkResponse(SongBytes(id), "audio/mpeg");
                            });
    }
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  }

  // The most media requests that were being answered at one time.
  std::size_t MostAtOnce() {
    const std::lock_guard lock(spans_->mutex);
    std::size_t most = 0;
    for (const auto& [start, end] : spans_->list) {
      const auto under = std::count_if(
          spans_->list.begin(), spans_->list.end(),
          [start = start](const auto& other) { return other.first <= start && start < other.second; });
      most = std::max(most, static_cast<std::size_t>(under));
    }
    return most;
  }

  // Clears the spans and the services' requests between runs, so the second run's peak and counts
  // are its own.
  void Forget() {
    const std::lock_guard lock(spans_->mutex);
    spans_->list.clear();
    services.ClearRequests();
  }

  struct Spans {
    std::mutex mutex;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> list;
  };
  std::shared_ptr<Spans> spans_ = std::make_shared<Spans>();
};

// Eight songs that each take 150 ms leave room for overlap with -j 4, while -j 1 must keep them
// strictly one after another.
TEST_F(JobsTest, SongsOverlapWithJobsAndTheOutcomeIsThatOfOneAtATime) {
  const std::vector<std::string> titles = {"1", "2", "3", "4", "5", "6", "7", "8"};
  ServeSongs(titles, milliseconds(150));
  std::vector<std::string> summaries;
  for (const char* jobs : {"1", "4"}) {
    std::filesystem::remove_all(Songs());
    std::filesystem::create_directories(Songs());
    Forget();
    const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "-j", jobs});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    for (std::size_t i = 0; i < titles.size(); ++i) {
      const std::string line = "A - " + titles[i];
      EXPECT_EQ(ReadWhole(Songs() / (line + ".mp3")), SongBytes(static_cast<std::int64_t>(i + 1))) << line;
      EXPECT_TRUE(Contains(run.errors, "saved: " + line + "\n")) << run.errors;
    }
    EXPECT_EQ(SongFolderEntries().size(), titles.size());
    EXPECT_EQ(services.ResolverIds().size(), titles.size());
    // rfind starts at size minus 2, skipping the trailing newline, so the slice is the last line,
    // the summary. For example, "...\n8 saved, 0 skipped, 0 failed\n" yields the summary with its
    // newline.
    summaries.push_back(run.errors.substr(run.errors.rfind('\n', run.errors.size() - 2) + 1));
    std::cout << "-j " << jobs << ": " << run.took.count() << " ms, at most " << MostAtOnce()
              << " songs at once\n";
    if (std::string(jobs) == "1") {
      EXPECT_EQ(MostAtOnce(), 1u);
    } else {
      EXPECT_GE(MostAtOnce(), 2u);
      EXPECT_LE(MostAtOnce(), 4u);
    }
  }
  EXPECT_EQ(summaries[0], summaries[1]);
  EXPECT_EQ(summaries[1], "8 saved, 0 skipped, 0 failed\n");
}

TEST_F(JobsTest, TheLaterOfTwoSongsOfOneNameWaitsAndIsSkipped) {
  // "x/" and "x_" both become "A - x_.mp3"; the earlier song is the slower one.
  ServeSongs({"x/", "x_", "y"}, milliseconds(0));
  // Song 1 is made slow, so the later song with the same file name is ready first, yet must still
  // wait and then be skipped.
  services.media.Handle("/songs/1.mp3", [](const RecordedRequest&) {
    return test_support::Slow(SongBytes(1), 4000, milliseconds(40));
  });
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "-j", "4"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(ReadWhole(Songs() / "A - x_.mp3"), SongBytes(1));
  EXPECT_TRUE(Contains(run.errors, "saved: A - x/\n")) << run.errors;
  EXPECT_TRUE(Contains(run.errors, "skipped: A - x_\n")) << run.errors;
  // The skip is only reported after the earlier song is saved, which shows the later one waited
  // for it.
  EXPECT_LT(run.errors.find("saved: A - x/"), run.errors.find("skipped: A - x_")) << run.errors;
  EXPECT_EQ(SongFolderEntries(), (std::vector<std::string>{"A - x_.mp3", "A - y.mp3"}));
}

TEST_F(JobsTest, CtrlCAbandonsEverySongUnderWayWithinASecond) {
  ServeSongs({"1", "2", "3", "4", "5", "6"}, milliseconds(0));
  for (std::int64_t id = 1; id <= 6; ++id) {
    services.ServeSong(id, test_support::Slow(SongBytes(id), 1000, milliseconds(100)));
  }
  RunOptions options;
  // The interrupt is sent once four .part files exist, that is, when all four jobs are under way.
  // The error_code keeps the iterator from throwing before the folder exists.
  options.interruptWhen = [this](const std::string&) {
    std::size_t parts = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Songs(), error)) {
      parts += entry.path().extension() == ".part" ? 1 : 0;
    }
    return parts == 4;
  };
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "-j", "4"}, options);
  EXPECT_EQ(run.exitCode, 130) << Describe(run);
  ASSERT_TRUE(run.interruptToExit.has_value()) << Describe(run);
  EXPECT_LT(*run.interruptToExit, milliseconds(1000));
  std::cout << "from SIGINT to the end with 4 songs under way: " << run.interruptToExit->count() << " ms\n";
  EXPECT_TRUE(SongFolderEntries().empty()) << "no .part is left";
  // Exactly four media requests: songs 5 and 6 were never started after the interrupt.
  EXPECT_EQ(services.MediaRequestCount(), 4u) << "no song is taken up after Ctrl-C";
  EXPECT_TRUE(run.errors.ends_with("interrupted after 0 of 6 songs: 0 saved, 0 skipped, 0 failed\n"))
      << run.errors;
}

TEST_F(JobsTest, OnATerminalEachSongUnderWayHasALineAndATotalLineFollows) {
  ServeSongs({"1", "2", "3", "4"}, milliseconds(0));
  for (std::int64_t id = 1; id <= 4; ++id) {
    services.ServeSong(id, test_support::Slow(SongBytes(id), 4000, milliseconds(50)));
  }
  RunOptions options;
  options.terminalColumns = 60;
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "-j", "2"}, options);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  // A redraw: back to the block's first line, erase, then two songs and the total.
  const std::size_t block = run.errors.find("\r\x1b[2A\x1b[J[");
  ASSERT_NE(block, std::string::npos) << run.errors;
  // The search for the next escape starts 8 bytes past the block: 1 for "\r", 4 for the cursor-up
  // and 3 for the erase. So the slice holds one whole drawing.
  const std::string drawn = run.errors.substr(block, run.errors.find('\x1b', block + 8) - block);
  EXPECT_TRUE(Contains(drawn, "[1/4] A - 1  ")) << drawn;
  EXPECT_TRUE(Contains(drawn, "[2/4] A - 2  ")) << drawn;
  EXPECT_TRUE(Contains(drawn, " of 4 songs  ")) << drawn;
  // At the end the block is erased and only the total remains, ended with "\r\n".
  EXPECT_TRUE(run.errors.ends_with("\x1b[J4 saved, 0 skipped, 0 failed\r\n")) << run.errors;
}

}  // namespace
}  // namespace velbrook::test
