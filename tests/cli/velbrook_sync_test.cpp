// `velbrook sync` run as the program over a playlist that changes between runs: the plan of --dry-run
// against the folder's bytes and the real run after it, name templates from the command line and the
// settings file, --items on list and save, and the summary with its exit statuses.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/sync_cli_fixture.h"

namespace velbrook::test {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The line a real run prints for a step of the plan that --dry-run printed; empty for a save, whose
// line is the song's list line.
std::string DoneLine(const std::string& planLine) {
  const std::pair<const char*, const char*> verbs[] = {
      {"rename: ", "renamed: "}, {"move: ", "moved: "}, {"keep: ", "kept: "}};
  for (const auto& [planned, done] : verbs) {
    if (planLine.starts_with(planned)) return done + planLine.substr(std::string(planned).size());
  }
  return {};
}

const ListSong kX{1, "x", "Album", 2}, kY{2, "y", "Album", 4}, kZ{3, "z", "Other", 1};

// A folder synced with x, y and z; then the plan of a changed playlist or template, which changes
// nothing and asks the media host for nothing; then the real run, which does what the plan said.
TEST_F(SyncCliTest, DryRunPrintsThePlanAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<ListSong> after;
    std::vector<std::string> options;
    std::string plan;
    std::string summary;
    std::vector<std::string> files;
  };
  ListSong xRenamed = kX;
  xRenamed.title = "x (Remastered)";
  const ListSong w{4, "w", "Album", 3};
  const Case cases[] = {
      {"a renamed title, a dropped song and a new one",
       {xRenamed, kZ, w},
       {},
       "keep: A - z.mp3\n"
       "rename: A - x.mp3 -> A - x (Remastered).mp3\n"
       "move: A - y.mp3 -> removed/A - y.mp3\n"
       "save: A - w.mp3\n",
       "1 saved, 1 renamed, 1 kept, 1 moved, 0 failed",
       {"42.m3u8", "A - w.mp3", "A - x (Remastered).mp3", "A - z.mp3", "removed/A - y.mp3"}},
      {"a template with subfolders",
       {kX, kY, kZ},
       {"-o", "{album}/{track:02} {title}"},
       "rename: A - x.mp3 -> Album/02 x.mp3\n"
       "rename: A - y.mp3 -> Album/04 y.mp3\n"
       "rename: A - z.mp3 -> Other/01 z.mp3\n",
       "0 saved, 3 renamed, 0 kept, 0 moved, 0 failed",
       {"42.m3u8", "Album/02 x.mp3", "Album/04 y.mp3", "Other/01 z.mp3"}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    std::filesystem::remove_all(Songs());
    List({kX, kY, kZ});
    const ProgramRun first = Sync({"--m3u"});
    ASSERT_EQ(first.exitCode, 0) << Describe(first);

    List(entry.after);
    services.ClearRequests();
    const FolderSnapshot before = Snapshot(Songs());
    std::vector<std::string> dryOptions = {"--dry-run"};
    dryOptions.insert(dryOptions.end(), entry.options.begin(), entry.options.end());
    const ProgramRun dry = Sync(dryOptions);
    EXPECT_EQ(dry.exitCode, 0) << Describe(dry);
    EXPECT_EQ(dry.out, entry.plan);
    EXPECT_EQ(dry.errors, "");
    const FolderSnapshot after = Snapshot(Songs());
    EXPECT_TRUE(before == after) << SnapshotChanges(before, after);
    EXPECT_EQ(services.MediaRequestCount(), 0u);
    EXPECT_TRUE(services.ResolverIds().empty());

    std::vector<std::string> realOptions = {"--m3u", "-j1"};
    realOptions.insert(realOptions.end(), entry.options.begin(), entry.options.end());
    const ProgramRun real = Sync(realOptions);
    EXPECT_EQ(real.exitCode, 0) << Describe(real);
    for (const std::string& line : Lines(entry.plan)) {
      if (!DoneLine(line).empty()) {
        EXPECT_TRUE(Contains(real.errors, DoneLine(line) + "\n")) << line << "\n" << real.errors;
      }
    }
    EXPECT_TRUE(real.errors.ends_with(entry.summary + "\n")) << real.errors;
    EXPECT_EQ(Files(), entry.files);
    const std::vector<std::string> planned = Lines(entry.plan);
    const auto saves = std::count_if(planned.begin(), planned.end(),
                                     [](const std::string& line) { return line.starts_with("save: "); });
    EXPECT_EQ(services.MediaRequestCount(), static_cast<std::size_t>(saves)) << "renames fetch nothing";
  }

  // A folder that is not there yet is planned into and not made.
  const std::filesystem::path absent = root / "absent";
  const ProgramRun into = Run({"sync", "-n", kSyncedPlaylist, absent.string()});
  EXPECT_EQ(into.exitCode, 0) << Describe(into);
  EXPECT_EQ(into.out, "save: A - x.mp3\nsave: A - y.mp3\nsave: A - z.mp3\n");
  EXPECT_FALSE(std::filesystem::exists(absent));
}

// Names from -o: subfolders, padding, values that would lead out of the folder, and the playlist file
// that names each file relative to the folder in list order.
TEST_F(SyncCliTest, TemplateOnTheCommandLineNamesTheFilesInsideTheFolder) {
  struct Case {
    const char* output;
    std::vector<ListSong> songs;
    std::vector<std::string> playlist;  // the ".m3u8" in list order; the files are these
  };
  const Case cases[] = {
      {"{album}/{track:02} {title}", {kY, kZ, kX}, {"Album/04 y.mp3", "Other/01 z.mp3", "Album/02 x.mp3"}},
      {"{index:03} {artists} - {title} [{id:04}]",
       {kZ, kX},
       {"001 A - z [0003].mp3", "002 A - x [0001].mp3"}},
      {"{album}/{album}/{title}",
       {{7, "../../up", "..", 1}, {8, "/etc/passwd", ".", 2}, {9, "a/../../b", "x/..", 3}},
       {"__/__/.._.._up.mp3", "_/_/_etc_passwd.mp3", "x___/x___/a_.._.._b.mp3"}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.output);
    std::filesystem::remove_all(Songs());
    List(entry.songs);
    const ProgramRun run = Sync({"--m3u", "-o", entry.output});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    std::vector<std::string> files = entry.playlist;
    files.push_back(std::string(kSyncedPlaylist) + ".m3u8");
    std::sort(files.begin(), files.end());
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(PlaylistNames(), entry.playlist);
    for (std::size_t i = 0; i < entry.songs.size(); ++i) {
      EXPECT_TRUE(ReadWhole(Songs() / entry.playlist[i]) == SyncSongBytes(entry.songs[i].id))
          << entry.playlist[i];
    }
    std::vector<std::string> rootEntries;
    for (const auto& found : std::filesystem::directory_iterator(root))
      rootEntries.push_back(found.path().filename().string());
    std::sort(rootEntries.begin(), rootEntries.end());
    EXPECT_EQ(rootEntries, (std::vector<std::string>{"config", "songs"})) << "nothing beside the folder";
  }
}

// A template that names a place outside the folder, or a field that does not exist, is a bad command
// line, found before anything is fetched; in the settings file, it is a bad settings file.
TEST_F(SyncCliTest, BadTemplateIsRefusedBeforeAnythingIsFetched) {
  struct Case {
    const char* output;
    const char* error;
  };
  const Case cases[] = {
      {"../{title}", "has a \"..\" folder"},
      {"{album}/../{title}", "has a \"..\" folder"},
      {"./{title}", "has a \".\" folder"},
      {"/music/{title}", "begins with \"/\""},
      {"{genre}/{title}", "unknown field \"{genre}\""},
      {"{title:2}", "bad padding in \"{title:2}\""},
  };
  List({kX});
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.output);
    const ProgramRun given = Sync({"-o", entry.output});
    EXPECT_EQ(given.exitCode, 64) << Describe(given);
    EXPECT_TRUE(given.errors.starts_with("velbrook: --output: ")) << given.errors;
    EXPECT_TRUE(Contains(given.errors, entry.error)) << given.errors;
    EXPECT_TRUE(Contains(given.errors, "Usage: velbrook")) << given.errors;

    WriteSettings(std::string("output = ") + entry.output + "\n");
    const ProgramRun set = Sync();
    EXPECT_EQ(set.exitCode, 1) << Describe(set);
    EXPECT_TRUE(Contains(set.errors, entry.error)) << set.errors;
  }
  EXPECT_EQ(services.playlistSite.RequestCount(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(Songs()));
}

// `output = ...` in the settings file names the files; -o wins over it; a new template renames every
// file without fetching it again.
TEST_F(SyncCliTest, TemplateOfTheSettingsFileAndTheOptionThatWinsOverIt) {
  List({kX, kY});
  WriteSettings("output = {album}/{title}\nm3u = true\n");
  ProgramRun run = Sync();
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(PlaylistNames(), (std::vector<std::string>{"Album/x.mp3", "Album/y.mp3"}));

  services.ClearRequests();
  run = Sync({"--output={track:02}/{title}"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(run.errors.ends_with("0 saved, 2 renamed, 0 kept, 0 moved, 0 failed\n")) << run.errors;
  EXPECT_EQ(PlaylistNames(), (std::vector<std::string>{"02/x.mp3", "04/y.mp3"}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"02/x.mp3", "04/y.mp3", "42.m3u8"}));
  EXPECT_EQ(services.MediaRequestCount(), 0u);
  EXPECT_TRUE(services.ResolverIds().empty());
}

// --items through the program: list prints and save saves only those positions, whose {index} stays
// the position in the whole list; a bad list of items is a bad command line, found before any fetch.
TEST_F(SyncCliTest, ItemsNarrowListAndSave) {
  const ListSong w{4, "w"};
  List({kX, kY, kZ, w});
  struct Case {
    const char* items;
    std::string listed;
  };
  const Case cases[] = {
      {"2-3", "2\tA - y\n3\tA - z\n"},
      {"1,3-", "1\tA - x\n3\tA - z\n4\tA - w\n"},
      {"-2, 4", "1\tA - x\n2\tA - y\n4\tA - w\n"},
      {"5-", ""},
  };
  for (const Case& entry : cases) {
    const ProgramRun run = Run({"list", kSyncedPlaylist, "--items", entry.items});
    EXPECT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_EQ(run.out, entry.listed) << entry.items;
  }
  const ProgramRun json = Run({"list", kSyncedPlaylist, "--json", "--items=3", "-o", "{index:02} {title}"});
  EXPECT_EQ(json.exitCode, 0) << Describe(json);
  EXPECT_TRUE(json.out.starts_with("[\n  {\"id\": 3, ")) << json.out;
  EXPECT_TRUE(json.out.ends_with("\"file\": \"03 z.mp3\"}\n]\n")) << json.out;

  const ProgramRun saved =
      Run({"save", kSyncedPlaylist, Songs().string(), "--items", "2,4-", "-o", "{index} {title}"});
  EXPECT_EQ(saved.exitCode, 0) << Describe(saved);
  EXPECT_TRUE(saved.errors.ends_with("2 saved, 0 skipped, 0 failed\n")) << saved.errors;
  EXPECT_EQ(Files(), (std::vector<std::string>{"2 y.mp3", "4 w.mp3"}));
  EXPECT_EQ(MediaRequested(), (std::vector<std::string>{"/songs/2.mp3", "/songs/4.mp3"}));

  services.ClearRequests();
  for (const char* bad : {"0", "3-1", "x", "", "1,,2", "-", "2-y", "99999999999"}) {
    for (const char* command : {"list", "save"}) {
      const ProgramRun run = Run({command, kSyncedPlaylist, "--items", bad});
      EXPECT_EQ(run.exitCode, 64) << command << " --items \"" << bad << "\"\n" << Describe(run);
      EXPECT_TRUE(run.errors.starts_with("velbrook: --items: ")) << run.errors;
    }
  }
  EXPECT_EQ(services.playlistSite.RequestCount(), 0u);
}

// Runs over one folder as the playlist changes: the summary counts each kind of step, and the exit
// status is that of save: 0 when nothing failed, 2 when a song failed, 1 without a list or with a
// record that cannot be used, 64 for a bad command line, 130 when interrupted.
TEST_F(SyncCliTest, SummaryCountsEveryKindOfStepAndTheExitStatusIsSaves) {
  const ListSong w{4, "w"};
  ListSong xRenamed = kX;
  xRenamed.title = "x2";
  struct Case {
    const char* name;
    std::vector<ListSong> songs;  // empty: the playlist is gone
    std::int64_t missing;         // a song whose media host answers 404; 0 for none
    std::vector<std::string> options;
    int exitCode;
    std::string told;  // how stderr ends; for a bad command line, its first line, before the usage
    std::size_t mediaRequests;
  };
  const Case cases[] = {
      {"one song fails",
       {kX, kY, kZ},
       3,
       {"-j1"},
       2,
       "failed: A - z (the media server answered HTTP 404)\n2 saved, 0 renamed, 0 kept, 0 moved, 1 failed\n",
       3},
      {"every kind of step",
       {xRenamed, kZ, w},
       0,
       {},
       0,
       "2 saved, 1 renamed, 0 kept, 1 moved, 0 failed\n",
       2},
      {"nothing changed",
       {xRenamed, kZ, w},
       0,
       {"-q"},
       0,
       "0 saved, 0 renamed, 3 kept, 0 moved, 0 failed\n",
       0},
      {"the playlist is gone",
       {},
       0,
       {},
       1,
       "velbrook: the playlist page could not be fetched: " + services.PlaylistHost() +
           " answered HTTP 404\n",
       0},
      {"an option of another command", {kX}, 0, {"--json"}, 64, "velbrook: --json belongs to list\n", 0},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    if (entry.songs.empty()) {
      Unlist();
    } else {
      List(entry.songs);
    }
    if (entry.missing != 0) services.ServeSong(entry.missing, test_support::NotFoundHtml());
    services.ClearRequests();
    const ProgramRun run = Sync(entry.options);
    EXPECT_EQ(run.exitCode, entry.exitCode) << Describe(run);
    EXPECT_TRUE(entry.exitCode == 64 ? run.errors.starts_with(entry.told) : run.errors.ends_with(entry.told))
        << run.errors;
    EXPECT_EQ(services.MediaRequestCount(), entry.mediaRequests);
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"A - w.mp3", "A - x2.mp3", "A - z.mp3", "removed/A - y.mp3"}));

  // Ctrl-C while a song arrives: 130, and the summary says so.
  const ListSong v{5, "v"};
  List({xRenamed, kZ, w, v});
  auto trickling = std::make_shared<std::atomic<bool>>(true);
  services.ServeSong(v.id, test_support::TrickledWhile(test_support::PatternBody(1 << 20, 5), 64,
                                                       std::chrono::milliseconds(20),
                                                       [trickling] { return trickling->load(); }));
  RunOptions interrupt;
  interrupt.interruptWhen = [this](const std::string&) { return services.MediaRequestCount() > 0; };
  services.ClearRequests();
  const ProgramRun interrupted = Sync({}, interrupt);
  trickling->store(false);
  EXPECT_EQ(interrupted.exitCode, 130) << Describe(interrupted);
  EXPECT_TRUE(interrupted.errors.ends_with("interrupted: 0 saved, 0 renamed, 3 kept, 0 moved, 0 failed\n"))
      << interrupted.errors;

  std::filesystem::remove(Songs() / kRecordFile);
  std::filesystem::create_directory(Songs() / kRecordFile);
  const ProgramRun unusable = Sync();
  EXPECT_EQ(unusable.exitCode, 1) << Describe(unusable);
  EXPECT_TRUE(unusable.errors.starts_with("velbrook: cannot sync into \"" + Songs().string() +
                                          "\": the folder's record " + kRecordFile))
      << unusable.errors;
}

// `save` into a folder that sync keeps adds what it saves to the record, four songs at a time, so that
// the next sync keeps those files rather than fetching them again or taking them for the user's.
TEST_F(SyncCliTest, SaveIntoASyncedFolderRecordsWhatItSavesForTheNextSync) {
  List({{1, "x"}});
  ASSERT_EQ(Sync().exitCode, 0);
  const std::vector<ListSong> grown = {{1, "x"}, {2, "y"}, {3, "z"}, {4, "w"}, {5, "v"}};
  List(grown);
  const ProgramRun saved = Run({"save", kSyncedPlaylist, Songs().string(), "-j", "4"});
  EXPECT_EQ(saved.exitCode, 0) << Describe(saved);
  EXPECT_TRUE(saved.errors.ends_with("4 saved, 1 skipped, 0 failed\n")) << saved.errors;
  EXPECT_EQ(RecordedSongs(), (std::vector<std::string>{"1 A - x.mp3", "2 A - y.mp3", "3 A - z.mp3",
                                                       "4 A - w.mp3", "5 A - v.mp3"}));

  services.ClearRequests();
  const ProgramRun synced = Sync();
  EXPECT_EQ(synced.exitCode, 0) << Describe(synced);
  EXPECT_TRUE(synced.errors.ends_with("0 saved, 0 renamed, 5 kept, 0 moved, 0 failed\n")) << synced.errors;
  EXPECT_TRUE(MediaRequested().empty());
}

}  // namespace
}  // namespace velbrook::test
