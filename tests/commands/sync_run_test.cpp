// A sync over a playlist that changes between runs, carried out on real files with one and four songs
// at a time: renamed titles and changed templates renamed without a download, dropped songs moved
// into removed/ unless another playlist of the folder lists them, new songs saved, the playlist file
// in the new order, names swapped through the parking place, the user's files never touched, the
// record after each sync, and songs that fail left out of it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commands/lyrics_file.h"
#include "tests/commands/song_files.h"
#include "tests/commands/sync_fixture.h"

namespace velbrook::test {
namespace {

// Id of the playlist synced in every test; its playlist file comes out as "77.m3u8", as the
// expected file lists show.
constexpr char kPlaylist[] = "77";
// A second playlist synced into the same folder, used to show that a song stays while any playlist
// of that folder still lists it.
constexpr char kOtherPlaylist[] = "78";
// Each multi-run test repeats under these job counts, so one worker and four parallel workers must
// end with the same files and counts.
constexpr int kJobs[] = {1, 4};

// One scenario: the playlist and output template for the first sync, the playlist and template for
// the second, and everything the second sync must leave behind.
struct ChangeCase {
  const char* name;
  std::vector<ListSong> before;
  std::vector<ListSong> after;
  const char* templateBefore;
  const char* templateAfter;
  // Every file after the second sync, sorted, and the song whose bytes it holds.
  std::vector<std::pair<std::string, std::int64_t>> files;
  std::vector<std::string> playlistFile;  // the names that the ".m3u8" lists, in order
  // The counts the second sync must report. The test also requires `saved` to equal the media
  // requests of that sync, so a rename, keep or move must never download.
  int saved, renamed, kept, moved;
};

// In every case saved + renamed + kept + moved equals the songs of both lists together. For
// example, the dropped case gives 0 + 0 + 2 + 1 = 3 for x, y and z, and the template case gives 0
// + 2 + 0 + 0 = 2.
std::vector<ChangeCase> ChangeCases() {
  // A song given only an id and a title is named "A - <title>.mp3" under the plain template, as
  // the expected files show. Its id is also the key to its bytes through SongBytes, so each file
  // can be matched to the song it holds.
  const ListSong x{101, "x"}, y{202, "y"}, z{303, "z"};
  ListSong xRenamed = x;
  xRenamed.title = "x (Remastered)";
  // x and y trade titles, so "A - x.mp3" must end holding 202's bytes and "A - y.mp3" 101's. The
  // playlist file lists "A - y.mp3" first because x, now titled "y", is still first in the list.
  ListSong xAsY = x, yAsX = y;
  xAsY.title = "y";
  yAsX.title = "x";
  // w sets more fields than the others; its "B" shows up as the artist part of its file name, "B -
  // w.mp3".
  const ListSong w{404, "w", "B", "Other", 7};
  const char* plain = kDefaultNameTemplate;
  // Traced through the expected files: xTracked with track 1 at list position 1 becomes "Album/01
  // 001 x.mp3". The track is padded to two digits and the position to three, inside a folder named
  // after the album.
  const char* folders = "{album}/{track:02} {index:03} {title}";
  // Tracks are set so that the {track:02} part of the folders template has values, 01 and 02.
  ListSong xTracked = x, yTracked = y;
  xTracked.track = 1;
  yTracked.track = 2;
  return {
      {"a renamed title is renamed, not downloaded again",
       {x, y},
       {xRenamed, y},
       plain,
       plain,
       {{"77.m3u8", 0}, {"A - x (Remastered).mp3", 101}, {"A - y.mp3", 202}},
       {"A - x (Remastered).mp3", "A - y.mp3"},
       0,
       1,
       1,
       0},
      {"a dropped song moves into removed/",
       {x, y, z},
       {x, z},
       plain,
       plain,
       {{"77.m3u8", 0}, {"A - x.mp3", 101}, {"A - z.mp3", 303}, {"removed/A - y.mp3", 202}},
       {"A - x.mp3", "A - z.mp3"},
       0,
       0,
       2,
       1},
      {"a song added is saved",
       {x},
       {x, w},
       plain,
       plain,
       {{"77.m3u8", 0}, {"A - x.mp3", 101}, {"B - w.mp3", 404}},
       {"A - x.mp3", "B - w.mp3"},
       1,
       0,
       1,
       0},
      {"a new order is the playlist file's",
       {x, y, z},
       {z, x, y},
       plain,
       plain,
       {{"77.m3u8", 0}, {"A - x.mp3", 101}, {"A - y.mp3", 202}, {"A - z.mp3", 303}},
       {"A - z.mp3", "A - x.mp3", "A - y.mp3"},
       0,
       0,
       3,
       0},
      {"a new template renames every file into its subfolders",
       {xTracked, yTracked},
       {xTracked, yTracked},
       plain,
       folders,
       {{"77.m3u8", 0}, {"Album/01 001 x.mp3", 101}, {"Album/02 002 y.mp3", 202}},
       {"Album/01 001 x.mp3", "Album/02 002 y.mp3"},
       0,
       2,
       0,
       0},
      {"two songs that swap names step through the parking place",
       {x, y},
       {xAsY, yAsX},
       plain,
       plain,
       {{"77.m3u8", 0}, {"A - x.mp3", 202}, {"A - y.mp3", 101}},
       {"A - y.mp3", "A - x.mp3"},
       0,
       2,
       0,
       0},
  };
}

// Each case runs in a fresh folder for each job count. A first sync must save every song, a second
// follows the change of list or template, and a third must find nothing left to do.
TEST_F(SyncFixture, PlaylistThatChangesBetweenSyncs) {
  for (const ChangeCase& change : ChangeCases()) {
    for (const int jobs : kJobs) {
      // One test body covers twelve runs, six cases times two job counts, so every failure is
      // labelled with its case and job count.
      SCOPED_TRACE(std::string(change.name) + ", -j " + std::to_string(jobs));
      const RunFolder folder;
      List(kPlaylist, change.before);
      SyncSettings settings;
      settings.jobs = jobs;
      settings.output = change.templateBefore;
      const SyncOutcome first = Sync(folder.Path(), kPlaylist, settings);
      ASSERT_EQ(first.stop, SyncStop::kNone) << first.error;
      // Every song of the first list is downloaded, so all later counts measure the second sync
      // against a full folder.
      ASSERT_EQ(first.saved, static_cast<int>(change.before.size()));

      List(kPlaylist, change.after);
      // Forgets the first sync's requests, so the media-request count below covers only the second
      // sync.
      services.ClearRequests();
      // Only the template changes between the syncs; jobs and every other setting stay as they
      // were.
      settings.output = change.templateAfter;
      const SyncOutcome second = Sync(folder.Path(), kPlaylist, settings);
      ASSERT_EQ(second.stop, SyncStop::kNone) << second.error;
      EXPECT_EQ(services.MediaRequestCount(), static_cast<std::size_t>(change.saved));
      EXPECT_EQ(second.saved, change.saved);
      EXPECT_EQ(second.renamed, change.renamed);
      EXPECT_EQ(second.kept, change.kept);
      EXPECT_EQ(second.moved, change.moved);
      // No case puts a foreign file under a target name, so no step may fail and no song may wait.
      EXPECT_EQ(second.failedSteps, 0);
      EXPECT_EQ(second.waiting, 0);

      std::vector<std::string> names;
      // Files returns names in sorted order, which is why each case lists its files sorted, with
      // nested paths such as "removed/A - y.mp3" included.
      for (const auto& [name, id] : change.files) names.push_back(name);
      EXPECT_EQ(Files(folder.Path()), names);
      for (const auto& [name, id] : change.files) {
        // Id 0 marks the playlist file; its content is checked by order through PlaylistNames
        // rather than by bytes.
        if (id != 0) {
          EXPECT_EQ(FileBytes(folder.Path() / name), SongBytes(id)) << name;
        }
      }
      EXPECT_EQ(PlaylistNames(folder.Path(), kPlaylist), change.playlistFile);
      // The record names each song's file where it is now, and a run over it changes nothing more.
      const FolderRecord record = Record(folder.Path());
      for (const RecordedSong& song : record.Songs()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / TextToUtf8(song.file))) << song.id;
        EXPECT_TRUE(song.previous.empty()) << song.id;
      }
      // With the same list and settings, a third sync must make no media request and leave the
      // same files. This shows that the second sync left nothing undone.
      services.ClearRequests();
      const SyncOutcome third = Sync(folder.Path(), kPlaylist, settings);
      EXPECT_EQ(third.saved + third.renamed + third.moved, 0);
      EXPECT_EQ(services.MediaRequestCount(), 0u);
      EXPECT_EQ(Files(folder.Path()), names);
    }
  }
}

// y is on both playlists that share the folder. It is downloaded once and moved only after both
// have dropped it.
TEST_F(SyncFixture, SongThatAnotherPlaylistListsIsKeptOnceAndMovedOnlyWhenNoneDoes) {
  const RunFolder folder;
  const ListSong x{101, "x"}, y{202, "y"}, z{303, "z"};
  List(kPlaylist, {x, y});
  List(kOtherPlaylist, {y, z});
  ASSERT_EQ(Sync(folder.Path(), kPlaylist).saved, 2);
  services.ClearRequests();
  // The song both list is there already: the second playlist saves only its own.
  ASSERT_EQ(Sync(folder.Path(), kOtherPlaylist).saved, 1);
  EXPECT_EQ(services.MediaRequestCount(), 1u);

  // Dropping y from 77 moves nothing, because 78 still lists it. Its file stays at the top level,
  // and 78's playlist file still names it.
  List(kPlaylist, {x});
  const SyncOutcome dropped = Sync(folder.Path(), kPlaylist);
  EXPECT_EQ(dropped.moved, 0);
  EXPECT_EQ(Files(folder.Path()),
            (std::vector<std::string>{"77.m3u8", "78.m3u8", "A - x.mp3", "A - y.mp3", "A - z.mp3"}));
  EXPECT_EQ(PlaylistNames(folder.Path(), kOtherPlaylist),
            (std::vector<std::string>{"A - y.mp3", "A - z.mp3"}));
  const FolderRecord record = Record(folder.Path());
  const RecordedSong* kept = record.Find("202");
  ASSERT_NE(kept, nullptr);
  // The record keeps y but now links it only to playlist 78.
  EXPECT_EQ(kept->playlists, std::vector<Text>{kOtherPlaylist});

  // When 78 drops y too, no playlist of the folder lists it, so its file goes into removed/ with
  // its bytes intact.
  List(kOtherPlaylist, {z});
  EXPECT_EQ(Sync(folder.Path(), kOtherPlaylist).moved, 1);
  EXPECT_EQ(FileBytes(folder.Path() / "removed" / "A - y.mp3"), SongBytes(202));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "A - y.mp3"));
}

// A file the sync did not make is never overwritten. The song whose name it holds is counted as
// waiting instead, and it is not recorded.
TEST_F(SyncFixture, FileOfTheUsersUnderASongsNameIsKeptAndTheSongWaits) {
  const RunFolder folder;
  const ListSong x{101, "x"}, y{202, "y"};
  ListSong xRenamed = x;
  xRenamed.title = "x2";
  List(kPlaylist, {x, y});
  const std::string mine = "the user's own file";
  { std::ofstream(folder.Path() / "A - y.mp3", std::ios::binary) << mine; }
  const SyncOutcome first = Sync(folder.Path(), kPlaylist);
  EXPECT_EQ(first.saved, 1);
  EXPECT_EQ(first.waiting, 1);
  EXPECT_EQ(FileBytes(folder.Path() / "A - y.mp3"), mine);
  // A waiting song is left out of the record, so every later sync tries it again.
  EXPECT_EQ(Record(folder.Path()).Find("202"), nullptr);

  // A rename whose new name a file of the user's holds waits too; the song keeps its old file, which
  // the playlist file names.
  { std::ofstream(folder.Path() / "A - x2.mp3", std::ios::binary) << mine; }
  List(kPlaylist, {xRenamed, y});
  // Empties the step ends collected so far, so the loop below sees only this sync's steps.
  steps.clear();
  const SyncOutcome second = Sync(folder.Path(), kPlaylist);
  // Two songs wait: y is still blocked by the user's file, and x's rename is blocked by the user's
  // "A - x2.mp3".
  EXPECT_EQ(second.waiting, 2);
  EXPECT_EQ(second.renamed, 0);
  EXPECT_EQ(FileBytes(folder.Path() / "A - x2.mp3"), mine);
  EXPECT_EQ(FileBytes(folder.Path() / "A - x.mp3"), SongBytes(101));
  // Only x is listed, under its old name. y has never been saved, so it does not appear.
  EXPECT_EQ(PlaylistNames(folder.Path(), kPlaylist), std::vector<std::string>{"A - x.mp3"});
  int waits = 0;
  for (const SyncStepEnd& step : steps) {
    if (step.action.step != SyncStep::kWait) continue;
    ++waits;
    EXPECT_EQ(step.action.reason, WaitReason::kHeldByFile);
  }
  EXPECT_EQ(waits, 2);
}

TEST_F(SyncFixture, SongThatFailsIsLeftOutOfTheRecordAndSavedByTheNextSync) {
  for (const int jobs : kJobs) {
    SCOPED_TRACE("-j " + std::to_string(jobs));
    const RunFolder folder;
    List(kPlaylist, {{101, "x"}, {202, "y"}});
    // Song 202 answers with a not-found page, so its download fails while 101 is saved.
    services.ServeSong(202, test_support::NotFoundHtml());
    SyncSettings settings;
    settings.jobs = jobs;
    const SyncOutcome first = Sync(folder.Path(), kPlaylist, settings);
    EXPECT_EQ(first.saved, 1);
    EXPECT_EQ(first.saves.failed, 1);
    // The failed song is left out of the record, so the next sync treats it as new and downloads
    // it.
    EXPECT_EQ(Record(folder.Path()).Find("202"), nullptr);
    EXPECT_NE(Record(folder.Path()).Find("101"), nullptr);

    services.ServeSong(202, test_support::OkResponse(SongBytes(202), "audio/mpeg"));
    services.ClearRequests();
    // Only y is downloaded again; x, already recorded, makes no request.
    EXPECT_EQ(Sync(folder.Path(), kPlaylist, settings).saved, 1);
    EXPECT_EQ(services.MediaRequestCount(), 1u);
    EXPECT_EQ(FileBytes(folder.Path() / "A - y.mp3"), SongBytes(202));
  }
}

TEST_F(SyncFixture, SongsOutsideTheItemsAreNeitherSavedNorMoved) {
  const RunFolder folder;
  const ListSong x{101, "x"}, y{202, "y"}, z{303, "z"}, w{404, "w"};
  List(kPlaylist, {x, y, z});
  ASSERT_EQ(Sync(folder.Path(), kPlaylist).saved, 3);
  // y is dropped and w added at position 3; with items 1 and 3 only w is saved and y stays.
  List(kPlaylist, {x, z, w});
  const ParsedItemSelection items = ParseItemSelection("1,3");
  ASSERT_TRUE(items.selection);
  SyncSettings settings;
  // The settings only point into items.selection, so `items` must outlive the sync that reads it.
  settings.items = &*items.selection;
  services.ClearRequests();
  const SyncOutcome outcome = Sync(folder.Path(), kPlaylist, settings);
  EXPECT_EQ(outcome.saved, 1);
  EXPECT_EQ(outcome.moved, 0);
  EXPECT_EQ(services.MediaRequestCount(), 1u);
  EXPECT_EQ(Files(folder.Path()),
            (std::vector<std::string>{"77.m3u8", "A - w.mp3", "A - x.mp3", "A - y.mp3", "A - z.mp3"}));
}

TEST_F(SyncFixture, RenamedSongGetsItsNewTitleInItsTagAndTakesItsLyricsAlong) {
  const RunFolder folder;
  ListSong x{101, "x"};
  List(kPlaylist, {x});
  SyncSettings settings;
  // With tags on, the first sync writes a tag whose title is "x", which the rename must replace.
  settings.tags = true;
  ASSERT_EQ(Sync(folder.Path(), kPlaylist, settings).saved, 1);
  const std::string lyrics = "[00:01.00]la la\n";
  { std::ofstream(folder.Path() / "A - x.lrc", std::ios::binary) << lyrics; }
  // Taken before the rename, to prove afterwards that the tag was rewritten and not just the name
  // changed.
  const std::string audioBefore = FileBytes(folder.Path() / "A - x.mp3");

  x.title = "x live";
  List(kPlaylist, {x});
  const SyncOutcome outcome = Sync(folder.Path(), kPlaylist, settings);
  EXPECT_EQ(outcome.renamed, 1);
  EXPECT_EQ(outcome.failedSteps, 0);
  EXPECT_EQ(Files(folder.Path()), (std::vector<std::string>{"77.m3u8", "A - x live.lrc", "A - x live.mp3"}));
  EXPECT_EQ(FileBytes(folder.Path() / "A - x live.lrc"), lyrics);
  const std::optional<ReadTag> tag = ReadSongTag((folder.Path() / "A - x live.mp3").string());
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->title, "x live");
  // The audio after the tag is the same.
  const std::string audioAfter = FileBytes(folder.Path() / "A - x live.mp3");
  // The song's original bytes must still end the file while the whole file differs from before. So
  // the tag in front was rewritten, and the audio it covers was left as it was.
  ASSERT_GE(audioAfter.size(), SongBytes(101).size());
  EXPECT_EQ(audioAfter.substr(audioAfter.size() - SongBytes(101).size()), SongBytes(101));
  EXPECT_NE(audioAfter, audioBefore);
}

}  // namespace
}  // namespace velbrook::test
