// `velbrook sync` cut short by SIGKILL, as by a crash or a power loss: in the middle of a song, at a
// sweep of moments across a run that renames, moves and saves, and with the record's write cut short;
// the next sync leaves every song once and fetches none that was whole. And a second run over the same
// folder while one runs.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/sync_cli_fixture.h"

namespace velbrook::test {
namespace {

using namespace std::chrono_literals;

// A song held in the middle of its body: trickled a few bytes at a time while `holding` is set, then
// the rest at once. The trickle alone would take minutes, so the test lets go of it, never the clock.
test_support::Response HeldSong(std::int64_t id, std::shared_ptr<std::atomic<bool>> holding) {
  const std::string bytes = SyncSongBytes(id);
  test_support::StreamedBody body{bytes.size(), [bytes](std::uint64_t offset, char* out, std::size_t size) {
                                    bytes.copy(out, size, static_cast<std::size_t>(offset));
                                  }};
  return test_support::TrickledWhile(std::move(body), 8, 20ms, [holding] { return holding->load(); });
}

bool HasPartialFile(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.path().filename().string().ends_with(".part")) return true;
  }
  return false;
}

std::vector<std::string> SongFiles(const std::vector<ListSong>& songs) {
  std::vector<std::string> files;
  for (const ListSong& song : songs) files.push_back("A - " + song.title + ".mp3");
  return files;
}

// Killed while songs arrive, one at a time or several at once: the next sync saves the songs that
// were under way or not yet begun, once each, and none that was saved whole.
TEST_F(SyncCliTest, SyncKilledMidSongIsFinishedByTheNextWithEverySongOnce) {
  struct Case {
    const char* jobs;
    std::vector<std::int64_t> held;  // the songs under way when the run is killed
    std::vector<std::string> saved;  // the lines that tell that the songs not held have had their turn
    std::vector<std::string> fetchedAgain;
  };
  const Case cases[] = {
      {"1", {2}, {"saved: A - 1\n"}, {"/songs/2.mp3", "/songs/3.mp3", "/songs/4.mp3", "/songs/5.mp3"}},
      {"4", {2, 4}, {"saved: A - 1\n", "saved: A - 3\n", "saved: A - 5\n"}, {"/songs/2.mp3", "/songs/4.mp3"}},
  };
  const std::vector<ListSong> songs = {{1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}};
  std::vector<std::string> files = SongFiles(songs);
  files.insert(files.begin(), "42.m3u8");
  for (const Case& entry : cases) {
    SCOPED_TRACE(std::string("-j") + entry.jobs);
    std::filesystem::remove_all(Songs());
    List(songs);
    auto holding = std::make_shared<std::atomic<bool>>(true);
    for (const std::int64_t id : entry.held) services.ServeSong(id, HeldSong(id, holding));
    RunOptions kill;
    kill.interruptSignal = SIGKILL;
    kill.interruptWhen = [this, &entry](const std::string& errors) {
      return std::all_of(
                 entry.saved.begin(), entry.saved.end(),
                 [&errors](const std::string& line) { return errors.find(line) != std::string::npos; }) &&
             std::all_of(entry.held.begin(), entry.held.end(), [this](std::int64_t id) {
               return std::filesystem::exists(Songs() / ("A - " + std::to_string(id) + ".mp3.part"));
             });
    };
    const ProgramRun killed = Sync({"-j", entry.jobs, "--m3u"}, kill);
    holding->store(false);
    ASSERT_EQ(killed.signal, SIGKILL) << Describe(killed);
    EXPECT_TRUE(HasPartialFile(Songs()));

    for (const std::int64_t id : entry.held)
      services.ServeSong(id, test_support::OkResponse(SyncSongBytes(id), "audio/mpeg"));
    services.ClearRequests();
    const ProgramRun again = Sync({"-j", entry.jobs, "--m3u"});
    EXPECT_EQ(again.exitCode, 0) << Describe(again);
    const std::size_t saves = entry.fetchedAgain.size();
    EXPECT_TRUE(again.errors.ends_with(std::to_string(saves) + " saved, 0 renamed, " +
                                       std::to_string(songs.size() - saves) + " kept, 0 moved, 0 failed\n"))
        << again.errors;
    EXPECT_EQ(MediaRequested(), entry.fetchedAgain);
    EXPECT_EQ(Files(), files);
    for (const ListSong& song : songs) {
      EXPECT_TRUE(ReadWhole(Songs() / ("A - " + song.title + ".mp3")) == SyncSongBytes(song.id)) << song.id;
    }
    EXPECT_EQ(RecordedSongs(), (std::vector<std::string>{"1 A - 1.mp3", "2 A - 2.mp3", "3 A - 3.mp3",
                                                         "4 A - 4.mp3", "5 A - 5.mp3"}));
    EXPECT_EQ(PlaylistNames(), SongFiles(songs));
  }
}

// A run that keeps, renames, moves and saves, killed at one moment after another: once its steps are
// under way, after the rename, after the move, and in the middle of each song it saves. Whatever the
// moment, the next sync ends with each song once where the playlist puts it, and fetches no song that
// the killed run saved whole.
TEST_F(SyncCliTest, SyncKilledAtAnyMomentLosesNothing) {
  const std::vector<ListSong> before = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}};
  const std::vector<ListSong> after = {{1, "a (Live)"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, "f"}, {7, "g"}};
  List(before);
  ASSERT_EQ(Sync().exitCode, 0);
  const std::filesystem::path pristine = root / "pristine";
  std::filesystem::copy(Songs(), pristine, std::filesystem::copy_options::recursive);

  struct Moment {
    const char* name;
    std::function<bool(const std::string& errors)> reached;
  };
  const auto requested = [this](std::size_t count) {
    return [this, count](const std::string&) { return services.MediaRequestCount() >= count; };
  };
  const auto told = [](const char* line) {
    return [line](const std::string& errors) { return errors.find(line) != std::string::npos; };
  };
  const Moment moments[] = {
      {"at the first step", told("kept: ")}, {"after the rename", told("renamed: ")},
      {"after the move", told("moved: ")},   {"in the first song", requested(1)},
      {"in the second song", requested(2)},  {"in the third song", requested(3)},
  };
  std::vector<ListSong> all = before;
  all.insert(all.end(), after.begin() + 3, after.end());
  for (const Moment& moment : moments) {
    SCOPED_TRACE(moment.name);
    std::filesystem::remove_all(Songs());
    std::filesystem::copy(pristine, Songs(), std::filesystem::copy_options::recursive);
    List(after);
    // Each new song takes a while to arrive, so that a kill in its turn finds it under way.
    for (std::int64_t id = 5; id <= 7; ++id)
      services.ServeSong(id, test_support::Slow(SyncSongBytes(id), 2000, 15ms));
    services.ClearRequests();
    RunOptions kill;
    kill.interruptSignal = SIGKILL;
    kill.interruptWhen = moment.reached;
    const ProgramRun killed = Sync({"-j1", "--m3u"}, kill);
    EXPECT_TRUE(killed.signal == SIGKILL || killed.exitCode == 0) << Describe(killed);
    std::vector<std::string> fetched;  // what the next sync must fetch: the new songs not yet whole
    for (const ListSong& song : std::vector<ListSong>(after.begin() + 3, after.end())) {
      if (ReadWhole(Songs() / ("A - " + song.title + ".mp3")) != SyncSongBytes(song.id))
        fetched.push_back("/songs/" + std::to_string(song.id) + ".mp3");
    }

    services.ClearRequests();
    const ProgramRun again = Sync({"-j1", "--m3u"});
    EXPECT_EQ(again.exitCode, 0) << Describe(again);
    EXPECT_EQ(MediaRequested(), fetched) << "only the songs not saved whole";
    EXPECT_EQ(Files(),
              (std::vector<std::string>{"42.m3u8", "A - a (Live).mp3", "A - c.mp3", "A - d.mp3", "A - e.mp3",
                                        "A - f.mp3", "A - g.mp3", "removed/A - b.mp3"}));
    for (const ListSong& song : all) {
      const std::string file = song.id == 1   ? "A - a (Live).mp3"
                               : song.id == 2 ? "removed/A - b.mp3"
                                              : "A - " + song.title + ".mp3";
      EXPECT_TRUE(ReadWhole(Songs() / file) == SyncSongBytes(song.id)) << file;
    }
    EXPECT_EQ(RecordedSongs(),
              (std::vector<std::string>{"1 A - a (Live).mp3", "2 removed/A - b.mp3", "3 A - c.mp3",
                                        "4 A - d.mp3", "5 A - e.mp3", "6 A - f.mp3", "7 A - g.mp3"}));
    EXPECT_EQ(PlaylistNames(), SongFiles(after));
    EXPECT_EQ(RecordFolderNames(), (std::vector<std::string>{"lock", "state.json"}));
  }
}

// A run cut short while it writes the record leaves what the atomic write leaves: the record whole as
// it was, and beside it the new one, cut short before its end or whole but not yet put in its place.
// The next sync reads the record, never the leftover, which goes; a renamed title is renamed without
// a download.
TEST_F(SyncCliTest, RecordWriteCutShortLeavesTheRecordAndALeftoverThatTheNextSyncClearsAway) {
  const ListSong one{1, "one"}, two{2, "two"};
  ListSong renamed = two;
  renamed.title = "two (Remastered)";
  List({one, two});
  ASSERT_EQ(Sync().exitCode, 0);
  const std::string record = ReadWhole(Songs() / kRecordFile);
  ASSERT_NE(record.find("\"A - two.mp3\""), std::string::npos) << record;
  // A record that names a song that was never saved, and the file of song 1 elsewhere.
  std::string other = record;
  other.replace(other.find("\"A - one.mp3\""), 13, "\"elsewhere.mp3\"");
  struct Case {
    const char* name;
    std::string leftover;
  };
  const Case cases[] = {
      {"cut short before its end", record.substr(0, record.size() / 2)},
      {"whole, not yet in its place", other},
  };
  std::vector<ListSong> listed = {one, renamed};
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    const std::filesystem::path leftover = Songs() / kRecordFolder / "state.json.new-999999-1";
    std::ofstream(leftover, std::ios::binary) << entry.leftover;
    List(listed);
    services.ClearRequests();
    const ProgramRun run = Sync();
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.errors.ends_with("0 saved, 1 renamed, 1 kept, 0 moved, 0 failed\n")) << run.errors;
    EXPECT_EQ(services.MediaRequestCount(), 0u);
    EXPECT_EQ(Files(), (std::vector<std::string>{"A - one.mp3", "A - " + listed[1].title + ".mp3"}));
    EXPECT_EQ(RecordedSongs(),
              (std::vector<std::string>{"1 A - one.mp3", "2 A - " + listed[1].title + ".mp3"}));
    EXPECT_EQ(RecordFolderNames(), (std::vector<std::string>{"lock", "state.json"}));
    listed[1] = two;
  }
}

// While a sync runs, a second sync or a save into the same folder is refused, with the reason and
// the status of a folder that cannot be used, and fetches nothing; a dry run reads the record as it
// is. The first run then ends as if alone.
TEST_F(SyncCliTest, SecondRunIntoAFolderWhileOneRunsIsRefused) {
  const std::vector<ListSong> songs = {{1, "1"}, {2, "2"}};
  List(songs);
  auto holding = std::make_shared<std::atomic<bool>>(true);
  services.ServeSong(2, HeldSong(2, holding));
  ProgramRun first;
  std::thread running([this, &first] { first = Sync({"-j1"}); });
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string told;  // how stderr begins
  };
  const std::string folder = Songs().string();
  const Case cases[] = {
      {{"sync", kSyncedPlaylist, folder},
       1,
       "velbrook: cannot sync into \"" + folder +
           "\": cannot use the folder's record: another run is using this folder's record\n"},
      {{"save", kSyncedPlaylist, folder},
       1,
       "velbrook: cannot save into \"" + folder + "\": another run is using this folder's record\n"},
      {{"sync", "-n", kSyncedPlaylist, folder}, 0, ""},
  };
  // Song 2 is held once the first run has taken the folder and saved song 1.
  const bool held = services.media.WaitForRequests(2, 30s);
  EXPECT_TRUE(held);
  for (const Case& entry : cases) {
    if (!held) break;
    const ProgramRun second = Run(entry.arguments);
    EXPECT_EQ(second.exitCode, entry.exitCode) << Describe(second);
    EXPECT_TRUE(second.errors.starts_with(entry.told)) << second.errors;
    EXPECT_EQ(services.MediaRequestCount(), 2u);
  }
  holding->store(false);
  running.join();
  EXPECT_EQ(first.exitCode, 0) << Describe(first);
  EXPECT_EQ(Files(), SongFiles(songs));
  EXPECT_EQ(RecordedSongs(), (std::vector<std::string>{"1 A - 1.mp3", "2 A - 2.mp3"}));
}

}  // namespace
}  // namespace velbrook::test
