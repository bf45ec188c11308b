// The command line's run over many songs whose resolver and media host fail at random, four songs at
// a time and with retries, in this process so that the sanitizers see every thread. Faults are drawn
// per song from a seed, so the outcome is known before the run and must equal one song at a time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/progress_report.h"
#include "cli/terminal_window.h"
#include "commands/fetch_song_list.h"
#include "commands/run_songs.h"
#include "tests/support/closed_port.h"
#include "tests/support/encoding.h"
#include "tests/support/fault_injection.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"
#include "web/internet.h"

namespace velbrook::test {
namespace {

using test_support::Fault;

constexpr char kPlaylistId[] = "900";
constexpr int kSongCount = 120;
constexpr std::uint32_t kSeed = 20261212;
// A stall limit that keeps the stalls cheap, yet far above the pause that a busy machine puts into a
// healthy answer; the servers stall far longer than the client waits.
constexpr inet::Timeouts kSoakTimeouts{2000, 1000};
constexpr auto kServerStall = std::chrono::milliseconds(4000);

std::string SongBytes(std::int64_t id) {
  return test_support::PatternBytes(9000 + static_cast<std::uint64_t>(id) * 37,
                                    static_cast<std::uint32_t>(id));
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class RunSongsSoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    ASSERT_TRUE(closed.Ok());
    inet::SetTimeoutsForTesting(kSoakTimeouts);
    folder =
        std::filesystem::temp_directory_path() / (std::string("velbrook-soak-") + std::to_string(::getpid()));
    services.resolver.AddRedirect("/loop", services.resolver.Url("/loop"));
    services.media.AddRedirect("/loop", services.media.Url("/loop"));
  }
  void TearDown() override {
    inet::SetTimeoutsForTesting({});
    std::filesystem::remove_all(folder);
  }

  test_support::FaultSettings Faults(const test_support::TestServer& server) const {
    test_support::FaultSettings settings;
    settings.stall = kServerStall;
    settings.loopUrl = server.Url("/loop");
    settings.refusedUrl = closed.Url("/song.mp3");
    settings.fileUrl = std::string("file://") + (folder / "elsewhere.mp3").string();
    settings.ftpUrl = std::string("ftp://127.0.0.1:") + std::to_string(closed.Port()) + "/song.mp3";
    return settings;
  }

  // Runs the command line's run into a fresh folder; gives the report's counts and the folder's names.
  std::vector<std::string> Save(int jobs, int& saved, int& failed) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    TerminalWindow window(kPlaylistId, folder.string());
    EXPECT_EQ(FetchSongList(window, services.PlaylistHost()).listed, kSongCount);
    std::string output;
    ProgressReport report([&output](const std::string& text) { output += text; },
                          ReportStyle{false, false, 80, jobs}, [] { return false; });
    RunSongsOptions options;
    options.jobs = jobs;
    options.retries = 1;
    options.wait = [](std::chrono::milliseconds) { return true; };
    const auto start = std::chrono::steady_clock::now();
    const RunSummary summary = RunSongs(window, services.ResolverHost(), options, report);
    std::cout << "-j " << jobs << ": " << kSongCount << " songs in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       start)
                     .count()
              << " ms\n";
    EXPECT_EQ(summary.takenUp, kSongCount);
    EXPECT_EQ(summary.failed, report.Failed());
    saved = report.Saved();
    failed = report.Failed();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  FixtureServices services;
  test_support::ClosedPort closed;
  std::filesystem::path folder;
};

TEST_F(RunSongsSoakTest, FourAtATimeEndsAsOneAtATime) {
  const test_support::FaultPlan resolverPlan(
      kSeed,
      {Fault::kConnectionRefused, Fault::kResetMidBody, Fault::kShortBody, Fault::kStall, Fault::kNotFound,
       Fault::kServerError, Fault::kRedirectLoop, Fault::kNotJson, Fault::kNullUrl, Fault::kRefusedUrl,
       Fault::kFileUrl, Fault::kFtpUrl},
      300);
  const test_support::FaultPlan mediaPlan(
      kSeed ^ 0x9E3779B9u,
      {Fault::kConnectionRefused, Fault::kResetMidBody, Fault::kShortBody, Fault::kStall, Fault::kNotFound,
       Fault::kServerError, Fault::kGzip, Fault::kHugeHeaders},
      300);
  std::vector<FixtureSong> songs;
  std::vector<std::string> expected;
  for (int i = 0; i < kSongCount; ++i) {
    const std::int64_t id = 100 + i;
    // Every fifth song shares its title with the one before: the two map to one file.
    std::string title = "t";
    title += std::to_string(i % 5 == 4 ? i - 1 : i);
    songs.push_back(FixtureSong::Of(id, title, {"A"}));
    const Fault resolverFault = resolverPlan.For(std::to_string(id));
    const Fault mediaFault = mediaPlan.For(std::to_string(id));
    services.AnswerResolver(
        id, test_support::ApplyFault(resolverFault,
                                     test_support::JsonResponse(std::string("{\"url\":") +
                                                                JsonString(services.MediaUrl(id)) + "}"),
                                     Faults(services.resolver)));
    services.ServeSong(
        id, test_support::ApplyFault(mediaFault, test_support::OkResponse(SongBytes(id), "audio/mpeg"),
                                     Faults(services.media)));
  }
  services.ServePlaylist(kPlaylistId, PlaylistPage(songs));

  int savedOne = 0;
  int failedOne = 0;
  const std::vector<std::string> one = Save(1, savedOne, failedOne);
  std::map<std::string, std::string> bytesOne;
  for (const std::string& name : one) bytesOne[name] = ReadWhole(folder / name);
  int savedFour = 0;
  int failedFour = 0;
  const std::vector<std::string> four = Save(4, savedFour, failedFour);
  EXPECT_GT(savedOne, kSongCount / 3);
  EXPECT_GT(failedOne, kSongCount / 10);
  EXPECT_EQ(savedFour, savedOne);
  EXPECT_EQ(failedFour, failedOne);
  EXPECT_EQ(four, one) << "the same files, and no .part left";
  for (const std::string& name : four) {
    EXPECT_EQ(ReadWhole(folder / name), bytesOne[name]) << name;
    EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace velbrook::test
