// `velbrook save` against the fixture services: failures of every kind, a second run over the same
// folder, Ctrl-C in the middle of a song and the progress line on a terminal.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/encoding.h"
#include "tests/support/fault_injection.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using test_support::Fault;
using test_support::Response;

constexpr char kPlaylistId[] = "42";
constexpr std::uint64_t kSongBytes = 30000;
constexpr char kLoopPath[] = "/loop";

// Each song's length is 30000 plus its id, and its pattern is seeded by the id. A saved file
// matches only the song it belongs to.
std::string SongBytes(std::int64_t id) {
  return test_support::PatternBytes(kSongBytes + id, static_cast<std::uint32_t>(id));
}

Response HealthySong(std::int64_t id) { return test_support::OkResponse(SongBytes(id), "audio/mpeg"); }

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class SaveTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_TRUE(closed.Ok());
    // Each server's /loop redirects to itself, giving the redirect-loop fault an endless chain on
    // the same host.
    services.resolver.AddRedirect(kLoopPath, services.resolver.Url(kLoopPath));
    services.media.AddRedirect(kLoopPath, services.media.Url(kLoopPath));
  }

  // Serves a playlist of songs titled `titles` by artist "A", with ids 1, 2, ...; each song healthy.
  void ServeSongs(const std::vector<std::string>& titles) {
    std::vector<FixtureSong> songs;
    for (std::size_t i = 0; i < titles.size(); ++i) {
      const auto id = static_cast<std::int64_t>(i + 1);
      songs.push_back(FixtureSong::Of(id, titles[i], {"A"}));
      services.ServeSong(id, HealthySong(id));
    }
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  }

  // The healthy resolver answer: the song's id and its media address as a JSON string.
  std::string ResolverAnswer(std::int64_t id) const {
    return "{\"id\":" + std::to_string(id) + ",\"url\":" + JsonString(services.MediaUrl(id)) + "}";
  }

  // The addresses the faults point at. The loop stays on the given server, the refused and ftp
  // addresses use the closed port, and the file address points outside the song folder.
  test_support::FaultSettings Faults(const test_support::TestServer& server) const {
    test_support::FaultSettings settings;
    settings.stall = std::chrono::milliseconds(800);  // then the server closes: a short body
    settings.loopUrl = server.Url(kLoopPath);
    settings.refusedUrl = closed.Url("/song.mp3");
    // Checked after the first run: no file may appear at this path.
    settings.fileUrl = "file://" + (root / "elsewhere.mp3").string();
    settings.ftpUrl = "ftp://127.0.0.1:" + std::to_string(closed.Port()) + "/song.mp3";
    return settings;
  }

  test_support::ClosedPort closed;
};

// One song per fault, on the resolver's side or the media host's: each failure is told with its
// reason, the songs that still arrive are saved whole, no other file is left, and a second run over
// the folder saves the rest once the services are healthy.
TEST_F(SaveTest, EveryFailureIsToldAndASecondRunSavesTheRest) {
  // kFolder: a folder stands where the song's ".part" file belongs, so the song cannot be written.
  // kPortal: the media host answers 200 with a web page, as a captive portal does.
  enum class Side { kResolver, kMedia, kFolder, kPortal };
  struct Case {
    Side side;
    Fault fault;
    const char* reason;  // null: the song is saved
  };
  // 25 cases, of which four have a null reason and are saved. Those are resolver huge headers,
  // media gzip, media huge headers and media none.
  const Case cases[] = {
      // A redirect names the song's address: the download follows it.
      {Side::kResolver, Fault::kConnectionRefused, "the connection failed or broke"},
      {Side::kResolver, Fault::kResetMidBody, "the connection failed or broke"},
      {Side::kResolver, Fault::kShortBody, "the connection failed or broke"},
      {Side::kResolver, Fault::kStall, "the connection failed or broke"},
      {Side::kResolver, Fault::kNotFound, "the resolver answered HTTP 404"},
      {Side::kResolver, Fault::kServerError, "the resolver answered HTTP 500"},
      {Side::kResolver, Fault::kRedirectLoop, "the connection failed or broke"},
      {Side::kResolver, Fault::kNotJson, "no media address from the resolver"},
      {Side::kResolver, Fault::kNullUrl, "no media address from the resolver"},
      {Side::kResolver, Fault::kRefusedUrl, "the connection failed or broke"},
      {Side::kResolver, Fault::kFileUrl, "the connection failed or broke"},
      {Side::kResolver, Fault::kFtpUrl, "the connection failed or broke"},
      {Side::kResolver, Fault::kHugeHeaders, nullptr},
      {Side::kMedia, Fault::kConnectionRefused, "the connection failed or broke"},
      {Side::kMedia, Fault::kResetMidBody, "the body was shorter than announced"},
      {Side::kMedia, Fault::kShortBody, "the body was shorter than announced"},
      {Side::kMedia, Fault::kStall, "the body was shorter than announced"},
      {Side::kMedia, Fault::kNotFound, "the media server answered HTTP 404"},
      {Side::kMedia, Fault::kServerError, "the media server answered HTTP 500"},
      {Side::kMedia, Fault::kRedirectLoop, "the connection failed or broke"},
      {Side::kMedia, Fault::kGzip, nullptr},
      {Side::kMedia, Fault::kHugeHeaders, nullptr},
      {Side::kMedia, Fault::kNone, nullptr},
      {Side::kFolder, Fault::kNone, "the file could not be written"},
      {Side::kPortal, Fault::kNone, "the media server sent a web page, not a song"},
  };
  std::vector<std::string> titles;
  for (const Case& entry : cases) {
    // The fault's name without the characters that file names replace ("file:// url").
    static const char* const kSideNames[] = {"resolver ", "media ", "folder ", "portal "};
    std::string title = kSideNames[static_cast<int>(entry.side)];
    for (const char c : std::string(test_support::FaultName(entry.fault))) {
      if (c != ':' && c != '/') title += c;
    }
    titles.push_back(title);
  }
  ServeSongs(titles);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto id = static_cast<std::int64_t>(i + 1);
    // Resolver faults wrap the JSON answer, so the media host stays healthy for those songs. Every
    // other side faults the song response itself.
    if (cases[i].side == Side::kResolver) {
      services.AnswerResolver(
          id, test_support::ApplyFault(cases[i].fault, test_support::JsonResponse(ResolverAnswer(id)),
                                       Faults(services.resolver)));
    } else {
      services.ServeSong(id,
                         test_support::ApplyFault(cases[i].fault, HealthySong(id), Faults(services.media)));
    }
  }

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Portal songs are served last, so their web page replaces whatever the loop above set for
    // them.
    if (cases[i].side == Side::kPortal) {
      services.ServeSong(static_cast<std::int64_t>(i + 1),
                         test_support::HtmlResponse("<html>Log in first</html>"));
    }
  }
  // The folder case has fault kNone, so its title is "folder none" and its part file is this path.
  const std::filesystem::path blocker = Songs() / "A - folder none.mp3.part";
  // The blocker folder gets a child, so it is not empty.
  ASSERT_TRUE(std::filesystem::create_directories(blocker / "inside"));

  // Quiet: the failures and the summary only. Each song is tried once.
  ProgramRun run = Run({"-q", "save", kPlaylistId, Songs().string(), "--retries", "0"});
  // Status 2 when at least one song failed.
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  int failed = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string line = "A - " + titles[i];
    const auto id = static_cast<std::int64_t>(i + 1);
    if (cases[i].reason == nullptr) {
      EXPECT_TRUE(ReadWhole(Songs() / (line + ".mp3")) == SongBytes(id)) << line << " is not saved whole";
    } else {
      ++failed;
      EXPECT_FALSE(std::filesystem::exists(Songs() / (line + ".mp3"))) << line;
      EXPECT_TRUE(Contains(run.errors, "failed: " + line + " (" + cases[i].reason + ")\n"))
          << line << ": " << cases[i].reason << "\n"
          << run.errors;
    }
  }
  // 25 cases with 21 failures leave 4 saved, so the summary must read "4 saved, 0 skipped, 21
  // failed".
  const int saved = static_cast<int>(std::size(cases)) - failed;
  // Quiet mode reports no saved songs individually.
  EXPECT_FALSE(Contains(run.errors, "saved: ")) << run.errors;
  EXPECT_TRUE(run.errors.ends_with(std::to_string(saved) + " saved, 0 skipped, " + std::to_string(failed) +
                                   " failed\n"))
      << run.errors;
  // Only the saved songs and the blocker remain, so no ".part" file is left over.
  EXPECT_EQ(SongFolderEntries().size(), static_cast<std::size_t>(saved) + 1) << "the songs and the blocker";
  std::filesystem::remove_all(blocker);
  EXPECT_FALSE(std::filesystem::exists(root / "elsewhere.mp3"));

  // The second run saves into the current folder, which FOLDER defaults to.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto id = static_cast<std::int64_t>(i + 1);
    // Every song is made healthy again, including those whose fault was not on the resolver.
    services.AnswerResolver(id, test_support::JsonResponse(ResolverAnswer(id)));
    services.ServeSong(id, HealthySong(id));
  }
  // Clears the counts, so the checks below cover only the second run.
  services.ClearRequests();
  RunOptions inSongs;
  inSongs.workingFolder = Songs().string();
  // No folder argument is given, so the songs land in the working folder.
  run = Run({"save", kPlaylistId}, inSongs);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string line = "A - " + titles[i];
    // The four songs saved before are reported as skipped; the 21 failed ones are now saved.
    const std::string told = (cases[i].reason == nullptr ? "skipped: " : "saved: ") + line + "\n";
    EXPECT_TRUE(Contains(run.errors, told)) << told << run.errors;
    EXPECT_TRUE(ReadWhole(Songs() / (line + ".mp3")) == SongBytes(static_cast<std::int64_t>(i + 1)))
        << line << "\n"
        << run.errors;
  }
  // The resolver is still asked for all 25 songs, skipped ones included.
  EXPECT_EQ(services.ResolverIds().size(), std::size(cases)) << "the resolver is asked for every song";
  // The media host is asked only for the 21 songs not yet on disk.
  EXPECT_EQ(services.MediaRequestCount(), static_cast<std::size_t>(failed));
  // Here the counts swap: "21 saved, 4 skipped, 0 failed".
  EXPECT_TRUE(run.errors.ends_with(std::to_string(failed) + " saved, " + std::to_string(saved) +
                                   " skipped, 0 failed\n"))
      << run.errors;
  // With the blocker removed, the folder holds exactly one file per song.
  EXPECT_EQ(SongFolderEntries().size(), std::size(cases));
}

TEST_F(SaveTest, CtrlCAbandonsTheSongInFlightWithinASecondAndASecondRunGoesOn) {
  ServeSongs({"1", "2", "3"});
  // Song 2 takes about four seconds to arrive.
  services.ServeSong(2, test_support::Slow(SongBytes(2), 1000, std::chrono::milliseconds(120)));
  const std::filesystem::path partial = Songs() / "A - 2.mp3.part";
  RunOptions options;
  // Interrupts only after song 1 is reported saved and song 2's ".part" file exists, so Ctrl-C
  // lands in the middle of song 2. The error_code overload keeps the check from throwing.
  options.interruptWhen = [&partial](const std::string& errors) {
    std::error_code error;
    return Contains(errors, "saved: A - 1\n") && std::filesystem::exists(partial, error);
  };
  // One job at a time keeps the songs in playlist order.
  ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "--jobs=1"}, options);
  EXPECT_EQ(run.exitCode, 130) << Describe(run);
  ASSERT_TRUE(run.interruptToExit.has_value()) << Describe(run);
  EXPECT_LT(*run.interruptToExit, std::chrono::milliseconds(1000));
  std::cout << "from SIGINT to the end: " << run.interruptToExit->count() << " ms\n";
  // The half-written ".part" file of song 2 is removed; only song 1 stays.
  EXPECT_EQ(SongFolderEntries(), std::vector<std::string>{"A - 1.mp3"});
  EXPECT_TRUE(run.errors.ends_with(
      "interrupted: A - 2\ninterrupted after 1 of 3 songs: 1 saved, 0 skipped, 0 failed\n"))
      << run.errors;

  services.ServeSong(2, HealthySong(2));
  // "-j1" is the same option in its short, joined form.
  run = Run({"save", kPlaylistId, Songs().string(), "-j1"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  // Not on a terminal, so each song gets its own line and the summary closes the output.
  EXPECT_EQ(run.errors, "skipped: A - 1\nsaved: A - 2\nsaved: A - 3\n2 saved, 1 skipped, 0 failed\n")
      << run.errors;
  for (std::int64_t id = 1; id <= 3; ++id) {
    EXPECT_TRUE(ReadWhole(Songs() / ("A - " + std::to_string(id) + ".mp3")) == SongBytes(id)) << id;
  }
}

TEST_F(SaveTest, OnATerminalOneLineIsRedrawnAtMostTenTimesASecond) {
  ServeSongs({"晴天"});
  services.ServeSong(1, test_support::Slow(SongBytes(1), 500, std::chrono::milliseconds(25)));
  RunOptions options;
  // Setting terminal columns runs the program as on a terminal, with a single redrawn progress
  // line.
  options.terminalColumns = 70;
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "-j", "1"}, options);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  std::size_t draws = 0;
  // Counts the redraws of the progress line, each of which starts with a carriage return.
  for (std::size_t at = run.errors.find("\r[1/1] "); at != std::string::npos;
       at = run.errors.find("\r[1/1] ", at + 1)) {
    ++draws;
  }
  const double seconds = static_cast<double>(run.took.count()) / 1000.0;
  EXPECT_GE(draws, 5u) << run.errors;
  // At most ten draws a second plus one, so a two-second run allows 21.
  EXPECT_LE(static_cast<double>(draws), 10 * seconds + 1) << draws << " draws in " << seconds << " s";
  EXPECT_TRUE(Contains(run.errors, "[1/1] A - 晴天  ")) << run.errors;
  // The song is 30001 bytes; 30001 / 1024 is about 29.30, shown as "29.3 KiB".
  EXPECT_TRUE(Contains(run.errors, " of 29.3 KiB  ")) << run.errors;
  EXPECT_TRUE(Contains(run.errors, " left")) << run.errors;
  // The last redraw is replaced by the summary, and the output ends with "\r\n".
  EXPECT_TRUE(run.errors.ends_with("\r1 saved, 0 skipped, 0 failed\r\n")) << run.errors;
  EXPECT_FALSE(Contains(run.errors, "saved: ")) << "no line per song on a terminal";
}

// A missing folder is made with its parents once the list is there; a path that stands for
// something else is refused before anything is fetched, and stays as it was.
TEST_F(SaveTest, AMissingFolderIsMadeAndAFileInItsPlaceIsRefused) {
  ServeSongs({"1"});
  const std::filesystem::path nested = root / "new" / "deeper" / "songs";
  // None of "new", "deeper" or "songs" exists beforehand; all three are made.
  const ProgramRun made = Run({"save", kPlaylistId, nested.string()});
  EXPECT_EQ(made.exitCode, 0) << Describe(made);
  EXPECT_TRUE(ReadWhole(nested / "A - 1.mp3") == SongBytes(1));

  services.ClearRequests();
  const std::filesystem::path file = root / "a file";
  std::ofstream(file) << "kept";
  // A regular file is refused as the folder, and so is a path below it.
  for (const std::filesystem::path& refused : {file, file / "below"}) {
    const ProgramRun run = Run({"save", kPlaylistId, refused.string()});
    EXPECT_EQ(run.exitCode, 1) << Describe(run);
    EXPECT_TRUE(run.errors.starts_with("velbrook: cannot save into ")) << run.errors;
  }
  EXPECT_EQ(ReadWhole(file), "kept");

  // A list that cannot be fetched leaves no folder behind.
  const std::filesystem::path unused = root / "unused";
  // Playlist 404404 is not served, so the fetch fails before any folder is made.
  const ProgramRun unlisted = Run({"save", "404404", unused.string()});
  EXPECT_EQ(unlisted.exitCode, 1) << Describe(unlisted);
  EXPECT_FALSE(std::filesystem::exists(unused));
}

}  // namespace
}  // namespace velbrook::test
