// The folder's record: its JSON layout read and written back, records that are damaged or of another
// version, the write into a real folder, a writer killed at random moments, and the lock.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/folder_record.h"
#include "commands/folder_record_lock.h"
#include "tests/support/test_files.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Gb;
using test_support::ReadWholeFile;
using test_support::TemporaryFolder;
using test_support::WriteWholeFile;

RecordedSong Song(const std::string& id, const std::string& file, std::vector<Text> playlists = {"42"}) {
  return RecordedSong{id, Gb(file), {}, std::move(playlists), Gb("A - " + id), Gb("Album"), 1};
}

FolderRecord RecordOf(const std::vector<RecordedSong>& songs) {
  FolderRecord record;
  for (const RecordedSong& song : songs) record.Put(song);
  return record;
}

// The layout as it is documented for those who read the record: every member of a song.
constexpr char kDocumentedRecord[] = R"({
  "version": 1,
  "songs": [
    {"id": "18446744073709551615", "file": "叶惠美/03 晴天.mp3", "playlists": ["42", "-7"],
     "line": "周杰伦 - 晴天", "album": "叶惠美", "track": 3},
    {"id": "5", "file": "", "previous": "removed/B - b.mp3", "playlists": [], "line": "B - b",
     "album": "", "track": 0}
  ]
})";

TEST(FolderRecordTest, TheDocumentedLayoutReadsAndWritesBackTheSame) {
  const RecordRead read = ParseFolderRecord(kDocumentedRecord);
  ASSERT_EQ(read.status, RecordStatus::kOk) << read.error;
  const FolderRecord expected = RecordOf({
      {"18446744073709551615",
       Gb("叶惠美/03 晴天.mp3"),
       "",
       {"42", "-7"},
       Gb("周杰伦 - 晴天"),
       Gb("叶惠美"),
       3},
      {"5", "", "removed/B - b.mp3", {}, "B - b", "", 0},
  });
  EXPECT_EQ(read.record, expected);
  const RecordRead again = ParseFolderRecord(FolderRecordJson(read.record));
  ASSERT_EQ(again.status, RecordStatus::kOk) << again.error;
  EXPECT_EQ(again.record, expected);
}

TEST(FolderRecordTest, ARecordThatIsNotAsWrittenIsAnErrorNeverAnEmptyRecord) {
  struct Case {
    const char* what;
    std::string json;
    RecordStatus status;
  };
  const std::string song = R"("line":"l","album":"a","track":1)";
  const auto one = [&song](const std::string& members) {
    return R"({"version":1,"songs":[{)" + members + "," + song + "}]}";
  };
  const Case cases[] = {
      {"no JSON", "{\"version\":1,\"songs\":[", RecordStatus::kDamaged},
      {"an empty file", "", RecordStatus::kDamaged},
      {"an array", "[]", RecordStatus::kDamaged},
      {"no version", R"({"songs":[]})", RecordStatus::kDamaged},
      {"a version as text", R"({"version":"1","songs":[]})", RecordStatus::kDamaged},
      {"a later version", R"({"version":2,"songs":[]})", RecordStatus::kUnknownVersion},
      {"no songs", R"({"version":1})", RecordStatus::kDamaged},
      {"an id as a number", one(R"("id":5,"file":"x.mp3","playlists":[])"), RecordStatus::kDamaged},
      {"an id of other characters", one(R"("id":"5a","file":"x.mp3","playlists":[])"),
       RecordStatus::kDamaged},
      {"an empty id", one(R"("id":"","file":"x.mp3","playlists":[])"), RecordStatus::kDamaged},
      {"a file outside the folder", one(R"("id":"5","file":"../x.mp3","playlists":[])"),
       RecordStatus::kDamaged},
      {"an absolute file", one(R"("id":"5","file":"/etc/x.mp3","playlists":[])"), RecordStatus::kDamaged},
      {"an empty part", one(R"("id":"5","file":"a//x.mp3","playlists":[])"), RecordStatus::kDamaged},
      {"a . part", one(R"("id":"5","file":"./x.mp3","playlists":[])"), RecordStatus::kDamaged},
      {"a control character", one(R"("id":"5","file":"a\nb.mp3","playlists":[])"), RecordStatus::kDamaged},
      {"a previous place outside", one(R"("id":"5","file":"x.mp3","previous":"..","playlists":[])"),
       RecordStatus::kDamaged},
      {"no file", one(R"("id":"5","playlists":[])"), RecordStatus::kDamaged},
      {"a playlist of letters", one(R"("id":"5","file":"x.mp3","playlists":["x"])"), RecordStatus::kDamaged},
      {"a playlist twice", one(R"("id":"5","file":"x.mp3","playlists":["1","1"])"), RecordStatus::kDamaged},
      {"playlists not a list", one(R"("id":"5","file":"x.mp3","playlists":"1")"), RecordStatus::kDamaged},
      {"a negative track",
       R"({"version":1,"songs":[{"id":"5","file":"x","playlists":[],"line":"","album":"","track":-1}]})",
       RecordStatus::kDamaged},
      {"a fractional track",
       R"({"version":1,"songs":[{"id":"5","file":"x","playlists":[],"line":"","album":"","track":1.5}]})",
       RecordStatus::kDamaged},
      {"no line", R"({"version":1,"songs":[{"id":"5","file":"x","playlists":[],"album":"","track":1}]})",
       RecordStatus::kDamaged},
      {"an id twice",
       R"({"version":1,"songs":[{"id":"5","file":"x",)" + song + R"(,"playlists":[]},{"id":"5","file":"y",)" +
           song + R"(,"playlists":[]}]})",
       RecordStatus::kDamaged},
      {"a file twice",
       R"({"version":1,"songs":[{"id":"5","file":"x",)" + song + R"(,"playlists":[]},{"id":"6","file":"x",)" +
           song + R"(,"playlists":[]}]})",
       RecordStatus::kDamaged},
      {"a previous place that is another's file",
       R"({"version":1,"songs":[{"id":"5","file":"x",)" + song +
           R"(,"playlists":[]},{"id":"6","file":"y","previous":"x",)" + song + R"(,"playlists":[]}]})",
       RecordStatus::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RecordRead read = ParseFolderRecord(c.json);
    EXPECT_EQ(read.status, c.status);
    EXPECT_FALSE(read.error.empty());
    EXPECT_TRUE(read.record.Songs().empty());
  }
}

TEST(FolderRecordTest, APathBelongsToOneSongAtMost) {
  FolderRecord record = RecordOf({Song("1", "a.mp3"), Song("2", "b.mp3")});
  RecordedSong moving = Song("3", "c.mp3");
  moving.previous = "x.mp3";
  record.Put(moving);
  // Song 4 takes the name that song 1 had and the place that song 3 left.
  RecordedSong taking = Song("4", "a.mp3");
  taking.previous = "x.mp3";
  record.Put(taking);
  EXPECT_EQ(record.Find("1")->file, "");
  EXPECT_EQ(record.Find("3")->previous, "");
  EXPECT_EQ(record.Find("3")->file, "c.mp3");
  // Putting a song again replaces it in its place, and its old names are free for others.
  record.Put(Song("2", "d.mp3"));
  record.Put(Song("5", "b.mp3"));
  EXPECT_EQ(record.Find("2")->file, "d.mp3");
  EXPECT_EQ(record.Songs()[1].id, "2");
  record.Remove("1");
  EXPECT_EQ(record.Find("1"), nullptr);
  EXPECT_EQ(record.Find("5")->file, "b.mp3");
  EXPECT_EQ(ParseFolderRecord(FolderRecordJson(record)).record, record);
}

TEST(FolderRecordTest, WrittenIntoTheFolderAndReadBack) {
  TemporaryFolder folder("velbrook-record");
  ASSERT_TRUE(folder.Ok());
  const Text path = Gb(folder.path());
  const RecordRead none = ReadFolderRecord(path);
  EXPECT_EQ(none.status, RecordStatus::kOk);
  EXPECT_TRUE(none.record.Songs().empty());

  const FolderRecord record =
      RecordOf({Song("1", "周杰伦 - 晴天.mp3"), Song("2", "Album/02 b.mp3", {"42", "7"})});
  ASSERT_EQ(WriteFolderRecord(path, record), "");
  const RecordRead read = ReadFolderRecord(path);
  ASSERT_EQ(read.status, RecordStatus::kOk) << read.error;
  EXPECT_EQ(read.record, record);
  struct stat info {};
  ASSERT_EQ(::stat(folder.Path(kRecordFile).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  // Nothing but the record is left in its folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path(kRecordFolder)))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"state.json"});
}

TEST(FolderRecordTest, ADamagedRecordIsToldAndLeftAsItIs) {
  TemporaryFolder folder("velbrook-record");
  ASSERT_TRUE(folder.Ok());
  ASSERT_EQ(::mkdir(folder.Path(kRecordFolder).c_str(), 0755), 0);
  const std::string damaged = R"({"version":1,"songs":[{"id":"1","file":"a.mp3")";
  ASSERT_TRUE(WriteWholeFile(folder.Path(kRecordFile), damaged));
  const RecordRead read = ReadFolderRecord(Gb(folder.path()));
  EXPECT_EQ(read.status, RecordStatus::kDamaged);
  EXPECT_NE(read.error.find("no JSON"), std::string::npos) << read.error;
  EXPECT_EQ(ReadWholeFile(folder.Path(kRecordFile)), damaged);
}

TEST(FolderRecordTest, ALinkPlantedAsTheRecordsFolderLeadsNoWriteElsewhere) {
  TemporaryFolder folder("velbrook-record");
  TemporaryFolder elsewhere("velbrook-elsewhere");
  ASSERT_TRUE(folder.Ok() && elsewhere.Ok());
  ASSERT_EQ(::symlink(elsewhere.path().c_str(), folder.Path(kRecordFolder).c_str()), 0);
  EXPECT_NE(WriteFolderRecord(Gb(folder.path()), RecordOf({Song("1", "a.mp3")})), "");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  std::string error;
  EXPECT_EQ(FolderRecordLock::Take(Gb(folder.path()), &error), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// The state that the killed writer writes as its `k`th: a record whose size changes with k, so that
// a record written in part cannot pass for another.
FolderRecord State(int k) {
  FolderRecord record;
  for (int i = 0; i <= k % 40; ++i) {
    record.Put(
        Song(std::to_string(k * 100 + i), "歌 " + std::to_string(k) + "/" + std::to_string(i) + ".mp3"));
  }
  return record;
}

// Writes State(0), State(1)... in a child process, which tells each state it begins through a pipe;
// the child is killed at a random moment, and the record is one of the states, whole. Each round goes
// on from the state the one before it reached, in the same folder, left-overs and all.
TEST(FolderRecordTest, AWriterKilledAtAnyMomentLeavesAWholeRecord) {
  TemporaryFolder folder("velbrook-record-kill");
  ASSERT_TRUE(folder.Ok());
  const Text path = Gb(folder.path());
  constexpr int kRounds = 40;
  constexpr int kMostStates = 1000000;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayUs(0, 4000);
  int written = 0;
  FolderRecord left;
  for (int round = 0; round < kRounds; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int first = written;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)::close(pipeEnds[0]);
      for (int k = first; k < first + kMostStates; ++k) {
        const char began = 1;
        if (::write(pipeEnds[1], &began, 1) != 1 || !WriteFolderRecord(path, State(k)).empty()) ::_exit(1);
      }
      ::_exit(0);
    }
    (void)::close(pipeEnds[1]);
    // The child has begun its first write; the wait that follows picks the moment of the kill.
    pollfd ready{pipeEnds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30000), 1);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << status;
    char began[4096];
    int begun = 0;
    for (ssize_t got; (got = ::read(pipeEnds[0], began, sizeof began)) > 0;) begun += static_cast<int>(got);
    (void)::close(pipeEnds[0]);
    written = first + begun;

    const RecordRead read = ReadFolderRecord(path);
    ASSERT_EQ(read.status, RecordStatus::kOk) << "round " << round << ": " << read.error;
    // The state being written when the kill came, or the last one written whole before it: in this
    // round, or the record that the round before left.
    const bool known =
        read.record == State(written - 1) || read.record == (begun >= 2 ? State(written - 2) : left);
    left = read.record;
    EXPECT_TRUE(known) << "round " << round << ": a record that was never written";
  }
  // The next holder of the lock clears away the new records that the kills cut short.
  std::string error;
  ASSERT_NE(FolderRecordLock::Take(path, &error), nullptr) << error;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path(kRecordFolder)))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lock", "state.json"}));
}

TEST(FolderRecordTest, TheLockIsOneHoldersAtATime) {
  TemporaryFolder folder("velbrook-record-lock");
  ASSERT_TRUE(folder.Ok());
  const Text path = Gb(folder.path());
  std::string error;
  std::unique_ptr<FolderRecordLock> held = FolderRecordLock::Take(path, &error);
  ASSERT_NE(held, nullptr) << error;
  EXPECT_EQ(FolderRecordLock::Take(path, &error), nullptr);
  EXPECT_EQ(error, "another run is using this folder's record");
  held.reset();
  EXPECT_NE(FolderRecordLock::Take(path, &error), nullptr) << error;
}

}  // namespace
}  // namespace velbrook
