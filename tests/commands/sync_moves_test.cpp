// A sync plan carried out on a real folder: the entries it sees, songs and their lyrics swapped,
// moved into subfolders and into removed/, the record written around each batch, and a name taken
// between the plan and the move.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/folder_entries.h"
#include "commands/sync_moves.h"
#include "commands/sync_plan.h"
#include "tests/support/test_files.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Gb;
using test_support::ReadWholeFile;
using test_support::TemporaryFolder;
using test_support::WriteWholeFile;

// The one playlist id that both the recorded songs and the sync input carry, so the listed songs
// count as this playlist's own and song 4, recorded only under it, leaves.
constexpr char kPlaylist[] = "42";

// Each test works in a fresh TemporaryFolder; SetUp stops the test when that folder could not be
// made.
class SyncMovesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Ok()); }

  // Makes the parent folders first, so paths such as "Album/b.mp3" or one below a non-ASCII folder
  // can be written. A failed write ends only this helper, and the test goes on with a failure
  // marked.
  void Put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder.Path(path)).parent_path());
    ASSERT_TRUE(WriteWholeFile(folder.Path(path), bytes));
  }

  // Every file below the folder but the record's, with its bytes.
  std::vector<std::string> Files() const {
    // Each entry is "path=bytes", so a swap of two songs shows as changed contents under the same
    // names. An unreadable file shows "?".
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      // The path is made relative by cutting the folder's path and the separator after it.
      const std::string path = entry.path().string().substr(folder.path().size() + 1);
      // The record's state file and its lock are left out, since their contents change with every
      // write. Folders and links are not regular files and never appear.
      if (entry.is_regular_file() && !path.starts_with(".velbrook/state.json") && path != ".velbrook/lock")
        files.push_back(path + "=" + ReadWholeFile(entry.path().string()).value_or("?"));
    }
    // Sorted so the comparison does not depend on the order of the directory walk.
    std::sort(files.begin(), files.end());
    return files;
  }

  TemporaryFolder folder{"velbrook-sync-moves"};
};

// Exists sees a file, a folder and a link by their relative paths. It finds no name below a file,
// and no name that lies only in a subfolder when asked at the top.
TEST_F(SyncMovesTest, TheFolderShowsFilesFoldersAndLinks) {
  Put("a.mp3", "a");
  Put("Album/b.mp3", "b");
  // The link points at nothing, so Exists must count the link itself and not what it points at.
  ASSERT_EQ(::symlink("nowhere", folder.Path("link.mp3").c_str()), 0);
  const LocalFolderEntries entries(Gb(folder.path()));
  EXPECT_TRUE(entries.Exists("a.mp3"));
  EXPECT_TRUE(entries.Exists("Album"));
  EXPECT_TRUE(entries.Exists("Album/b.mp3"));
  EXPECT_TRUE(entries.Exists("link.mp3"));
  EXPECT_FALSE(entries.Exists("b.mp3"));
  EXPECT_FALSE(entries.Exists("a.mp3/inside"));
  EXPECT_FALSE(entries.Exists("Other/b.mp3"));
}

// The plan is carried out the way a run does it. The batches are taken in order; for each one the
// record before every action is written, then the moves are made, then the record after is
// written.
TEST_F(SyncMovesTest, APlanIsCarriedOutBatchByBatchWithItsRecord) {
  // Songs 1 and 2 swap names, song 3 goes into an album folder, song 4 leaves the playlist.
  Put("01.mp3", "song 1");
  Put("01.lrc", "lyrics 1");
  Put("02.mp3", "song 2");
  Put("c.mp3", "song 3");
  Put("c.lrc", "lyrics 3");
  Put("d.mp3", "song 4");
  FolderRecord record;
  for (const auto& [id, file] : std::vector<std::pair<std::string, Text>>{
           {"1", "01.mp3"}, {"2", "02.mp3"}, {"3", "c.mp3"}, {"4", "d.mp3"}})
    record.Put(RecordedSong{id, file, {}, {kPlaylist}, "line", "", 0});
  const Text path = Gb(folder.path());
  ASSERT_EQ(WriteFolderRecord(path, record), "");
  const SyncInput input{
      kPlaylist,
      {ListedSong{1, "2", "01.mp3", "line", "", 0}, ListedSong{2, "1", "02.mp3", "line", "", 0},
       ListedSong{3, "3", Gb("专辑/03 c.mp3"), "line", "", 0}},
      nullptr};
  const SyncPlan plan = PlanSync(record, input, LocalFolderEntries(path));

  // A batch is a run of consecutive actions with the same batch number; `end` stops at the first
  // action of the next batch.
  for (std::size_t first = 0; first < plan.actions.size();) {
    std::size_t end = first;
    while (end < plan.actions.size() && plan.actions[end].batch == plan.actions[first].batch) ++end;
    // The record for the whole batch is written once, before any of its files move, so a stop
    // during the moves still leaves a record that was written before them.
    for (std::size_t i = first; i < end; ++i) record = RecordBeforeAction(record, plan.actions[i]);
    ASSERT_EQ(WriteFolderRecord(path, record), "");
    // An empty string means the move succeeded; any other text is the error.
    for (std::size_t i = first; i < end; ++i) ASSERT_EQ(CarryOutSyncMove(path, plan.actions[i]), "");
    for (std::size_t i = first; i < end; ++i) record = RecordAfterAction(record, plan.actions[i]);
    ASSERT_EQ(WriteFolderRecord(path, record), "");
    first = end;
  }
  // The lyrics follow their song: song 1's lyrics end up as 02.lrc beside it, and c.lrc goes with
  // song 3 into the album folder. Song 4 keeps its name under removed/.
  EXPECT_EQ(Files(), (std::vector<std::string>{"01.mp3=song 2", "02.lrc=lyrics 1", "02.mp3=song 1",
                                               "removed/d.mp3=song 4", "专辑/03 c.lrc=lyrics 3",
                                               "专辑/03 c.mp3=song 3"}));
  const RecordRead read = ReadFolderRecord(path);
  ASSERT_EQ(read.status, RecordStatus::kOk) << read.error;
  // After the last batch, the record on disk is exactly the record the plan foresaw. Song 4, now
  // in removed/, is listed under no playlist.
  EXPECT_EQ(read.record, plan.record);
  EXPECT_EQ(read.record.Find("4")->playlists, std::vector<Text>{});
}

TEST_F(SyncMovesTest, ANameTakenAfterThePlanIsNeverReplaced) {
  Put("a.mp3", "song");
  Put("a.lrc", "lyrics");
  // The action is built by hand rather than planned, so that a name can be taken after it exists.
  SyncAction action;
  action.step = SyncStep::kRename;
  action.song.id = "1";
  action.from = "a.mp3";
  action.to = "b.mp3";
  action.lyrics = "a.lrc";
  // b.mp3 appears only after the action was made, like a file the user adds between the plan and
  // the move.
  Put("b.mp3", "the user's");
  // The move must report an error rather than replace the user's file.
  EXPECT_NE(CarryOutSyncMove(Gb(folder.path()), action), "");
  // The lyrics went first and came back when the song could not follow.
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.lrc=lyrics", "a.mp3=song", "b.mp3=the user's"}));

  // Second case: the song's new name is free, but the name its lyrics would take is not. The move
  // fails again and leaves everything where it was.
  ASSERT_TRUE(std::filesystem::remove(folder.Path("b.mp3")));
  Put("b.lrc", "the user's lyrics");
  EXPECT_NE(CarryOutSyncMove(Gb(folder.path()), action), "");
  EXPECT_EQ(Files(), (std::vector<std::string>{"a.lrc=lyrics", "a.mp3=song", "b.lrc=the user's lyrics"}));
}

}  // namespace
}  // namespace velbrook
