// What `save` records into a folder with a record: every song saved reaches the record, at once while
// the record's writes are short beside the run, held back for the next write or the run's end while
// they are not.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/folder_record.h"
#include "commands/saved_song_recorder.h"
#include "tests/support/test_files.h"

namespace velbrook::test {
namespace {

// A clock that moves on by a second each time it is read, so that every write of the record lasts a
// second, and by as much more as the test lets pass between songs.
struct TestClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>();
  SavedSongRecorder::Clock Reader() const {
    return [now = now] { return *now += std::chrono::seconds(1); };
  }
  void Pass(std::chrono::seconds time) const { *now += time; }
};

ListedSong Song(int position) {
  const std::string number = std::to_string(position);
  return ListedSong{position, "10" + number, Text("A - " + number + ".mp3"), Text("A - " + number), Text("B"),
                    1};
}

std::size_t SongsOnDisk(const Text& folder) {
  const RecordRead read = ReadFolderRecord(folder);
  EXPECT_EQ(read.status, RecordStatus::kOk) << read.error;
  return read.record.Songs().size();
}

TEST(SavedSongRecorderTest, EverySavedSongReachesTheRecordAndWritesTakeASmallShareOfTheRun) {
  struct Case {
    const char* name;
    std::chrono::seconds between;          // the time between two songs' ends
    std::vector<std::size_t> onDiskAfter;  // songs in the written record after each of five songs
  };
  // A write lasts a second, so the next one is due ten seconds after it ends: songs that end sooner
  // are held back for it; songs further apart are each written at once.
  const Case cases[] = {
      {"songs close together", std::chrono::seconds(4), {1, 1, 3, 3, 5}},
      {"songs far apart", std::chrono::seconds(20), {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TemporaryFolder folder("velbrook-saved-record");
    ASSERT_TRUE(folder.Ok());
    const Text path(folder.path());
    ASSERT_EQ(WriteFolderRecord(path, FolderRecord()), "");
    std::string error;
    const TestClock time;
    std::unique_ptr<SavedSongRecorder> recorder =
        SavedSongRecorder::Open(path, Text("42"), &error, time.Reader());
    ASSERT_NE(recorder, nullptr) << error;
    for (int position = 1; position <= 5; ++position) {
      time.Pass(c.between);
      EXPECT_EQ(recorder->Saved(Song(position)), "");
      EXPECT_EQ(SongsOnDisk(path), c.onDiskAfter[static_cast<std::size_t>(position - 1)]) << position;
    }
    EXPECT_EQ(recorder->Flush(), "");
    EXPECT_EQ(SongsOnDisk(path), 5u);
    EXPECT_EQ(recorder->Flush(), "");  // nothing held: nothing written, nothing wrong
  }
}

}  // namespace
}  // namespace velbrook::test
