// The sync plan over a folder of its own making: each kind of step, names that collide or swap, files
// of the user's, items; every plan carried out as a run carries it out, and cut short at every point
// and planned again, which must end where the whole run ends.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/lyrics_file.h"
#include "commands/sync_plan.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

constexpr char kPlaylist[] = "42";

// Lower-cases only the ASCII letters A to Z; every other byte, including those of multi-byte UTF-8
// characters, stays as it is.
Text Lower(Text text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

// A folder as a set of file paths; a path that leads to files is a folder. One that folds case (as
// FAT does) finds a name whatever the case of its letters.
class FakeFolder : public FolderEntries {
 public:
  explicit FakeFolder(std::set<Text> files, bool foldsCase = false)
      : files(std::move(files)), foldsCase(foldsCase) {}
  // A path exists when a file has that path or lies below it (the path followed by "/"). For
  // example, with the files {"x.mp3/inside"}, Exists("x.mp3") is true. When the folder folds case,
  // both sides are lower-cased first, so Exists("A.MP3") finds "a.mp3".
  bool Exists(const Text& path) const override {
    const Text wanted = foldsCase ? Lower(path) : path;
    return std::any_of(files.begin(), files.end(), [&](const Text& file) {
      const Text seen = foldsCase ? Lower(file) : file;
      return seen == wanted || seen.starts_with(wanted + "/");
    });
  }
  // Only files are kept; a folder exists only through the files below it.
  std::set<Text> files;
  bool foldsCase;
};

// The short words that the scenarios' expected "wait" lines use for each reason; kNone gives
// "none".
std::string Reason(WaitReason reason) {
  switch (reason) {
    case WaitReason::kHeldByFile:
      return "held-by-file";
    case WaitReason::kHeldBySong:
      return "held-by-song";
    case WaitReason::kTakenBySong:
      return "taken-by-song";
    case WaitReason::kLyricsHeld:
      return "lyrics-held";
    case WaitReason::kReservedName:
      return "reserved";
    case WaitReason::kNone:
      break;
  }
  return "none";
}

// One line per action, in the form the scenarios write. An empty id prints as "-". Rename and move
// lines add " +" and the lyrics path whenever the action has lyrics. A keep line adds it only when
// the lyrics are not already beside the kept file, so a keep of a.mp3 with a.lrc prints just "keep
// 1 a.mp3". A wait line adds the id of the song it waits on, when there is one.
std::string Describe(const SyncAction& action) {
  const std::string id = action.song.id.empty() ? "-" : action.song.id;
  const std::string lyrics = action.lyrics.empty() ? "" : " +" + action.lyrics;
  switch (action.step) {
    case SyncStep::kSave:
      return "save " + id + " " + action.to;
    case SyncStep::kKeep:
      return "keep " + id + " " + action.from + (action.lyrics == LyricsFileOf(action.from) ? "" : lyrics);
    case SyncStep::kRename:
      return "rename " + id + " " + action.from + " -> " + action.to + lyrics;
    case SyncStep::kMove:
      return "move " + id + " " + action.from + " -> " + action.to + lyrics;
    case SyncStep::kRelease:
      return "release " + id;
    case SyncStep::kWait:
      return "wait " + id + " " + action.to + " " + Reason(action.reason) +
             (action.otherId.empty() ? "" : " " + action.otherId);
  }
  // Reached only for a step value that none of the cases names.
  return "?";
}

std::vector<std::string> Described(const SyncPlan& plan) {
  std::vector<std::string> lines;
  for (const SyncAction& action : plan.actions) lines.push_back(Describe(action));
  return lines;
}

// Every recorded song gets the line "line <id>", the album "album" and track 1, and by default
// belongs to this playlist alone.
RecordedSong Recorded(const std::string& id, const Text& file, std::vector<Text> playlists = {kPlaylist}) {
  return RecordedSong{id, file, {}, std::move(playlists), "line " + id, "album", 1};
}

// The line, album and track match Recorded's, so a recorded song listed under its recorded file
// has nothing to change.
ListedSong Listed(int position, const std::string& id, const Text& file) {
  return ListedSong{position, id, file, "line " + id, "album", 1};
}

FolderRecord RecordOf(const std::vector<RecordedSong>& songs) {
  FolderRecord record;
  for (const RecordedSong& song : songs) record.Put(song);
  return record;
}

// Sorted by id, so two records compare equal whatever order their songs are stored in.
std::vector<RecordedSong> Sorted(const FolderRecord& record) {
  std::vector<RecordedSong> songs = record.Songs();
  std::sort(songs.begin(), songs.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return songs;
}

// The files after the run, the last record written, and Describe's line for each action whose
// lyrics move, file move or save failed.
struct Outcome {
  std::set<Text> files;
  FolderRecord record;  // the last record written
  std::vector<std::string> failures;
};

// Carries out a plan as a run does: per batch, the record before every action of it written, the
// files moved (a song's lyrics before it) and saved, the record after written. With `stopAfter`, the
// run ends after that many of those events, as a kill or a power loss would end it.
Outcome Carry(const SyncPlan& plan, const FolderRecord& start, std::set<Text> files, bool foldsCase,
              std::optional<int> stopAfter = std::nullopt) {
  // Starts from the starting record, so a stop before the first write leaves the record as it was
  // given.
  Outcome outcome{std::move(files), start, {}};
  FolderRecord record = start;
  int events = 0;
  // Counts events. With stopAfter n, the (n+1)th event ends the run; stopAfter 0 returns before
  // anything is written or moved. Without stopAfter, this never returns true.
  const auto event = [&] { return stopAfter && ++events > *stopAfter; };
  // A fresh FakeFolder is built from the current files on each call, so a check sees the moves
  // made earlier in the same batch.
  const auto exists = [&outcome, foldsCase](const Text& path) {
    return FakeFolder(outcome.files, foldsCase).Exists(path);
  };
  // A move fails when its source is missing or its target already exists as a file, a folder or
  // (when folding case) a name in another case. A move never replaces anything.
  const auto move = [&outcome, &exists](const Text& from, const Text& to) {
    if (outcome.files.count(from) == 0 || exists(to)) return false;
    outcome.files.erase(from);
    outcome.files.insert(to);
    return true;
  };
  // The batches are grouped the same way CarryOutSyncMove's test groups them: consecutive actions
  // with one batch number.
  for (std::size_t first = 0; first < plan.actions.size();) {
    std::size_t end = first;
    while (end < plan.actions.size() && plan.actions[end].batch == plan.actions[first].batch) ++end;
    // Writing the record before the batch is one event; copying it into outcome.record stands for
    // that write.
    if (event()) return outcome;
    for (std::size_t i = first; i < end; ++i) record = RecordBeforeAction(std::move(record), plan.actions[i]);
    outcome.record = record;
    for (std::size_t i = first; i < end; ++i) {
      const SyncAction& action = plan.actions[i];
      const bool moves = action.step == SyncStep::kRename || action.step == SyncStep::kMove;
      const bool keep = action.step == SyncStep::kKeep;
      // A kept song's lyrics belong beside its present file, and a moved song's lyrics beside its
      // target. A keep can still carry lyrics that sit at another name.
      const Text lyricsTo = LyricsFileOf(keep ? action.from : action.to);
      // The lyrics move only when the action names them and they are not already at their target.
      // This is its own event, before the song's, so a stop can fall between the lyrics and the
      // song.
      if ((moves || keep) && !action.lyrics.empty() && action.lyrics != lyricsTo) {
        if (event()) return outcome;
        if (!move(action.lyrics, lyricsTo)) outcome.failures.push_back(Describe(action));
      }
      if (moves || action.step == SyncStep::kSave) {
        if (event()) return outcome;
        // A save fails when the target already exists; insert's second value is false for a name
        // that is already present.
        const bool done = moves ? move(action.from, action.to)
                                : !exists(action.to) && outcome.files.insert(action.to).second;
        if (!done) outcome.failures.push_back(Describe(action));
      }
    }
    // Writing the record after the batch is the batch's last event.
    if (event()) return outcome;
    for (std::size_t i = first; i < end; ++i) record = RecordAfterAction(std::move(record), plan.actions[i]);
    outcome.record = record;
    first = end;
  }
  return outcome;
}

struct Scenario {
  const char* what;
  std::vector<RecordedSong> record;
  std::set<Text> files;
  std::vector<ListedSong> list;
  std::vector<std::string> plan;
  // Every scenario must reach these files both when carried out whole and when cut short and then
  // planned again.
  std::set<Text> after;  // the files once the plan is carried out
  // Item text as ParseItemSelection reads it, such as "2" or "2-".
  std::string items{};   // empty for every position
  bool foldsCase = false;
};

// Checks the plan's lines, then carries the plan out whole, then cuts it short after every
// possible number of events and replans from whatever the cut left behind.
void Check(const Scenario& s) {
  SCOPED_TRACE(s.what);
  const FolderRecord record = RecordOf(s.record);
  std::optional<ItemSelection> items;
  // The selection stays empty when parsing fails, and the input then passes no items.
  if (!s.items.empty()) items = ParseItemSelection(s.items).selection;
  const SyncInput input{kPlaylist, s.list, items ? &*items : nullptr};
  const SyncPlan plan = PlanSync(record, input, FakeFolder(s.files, s.foldsCase));
  EXPECT_EQ(Described(plan), s.plan);

  const Outcome whole = Carry(plan, record, s.files, s.foldsCase);
  EXPECT_EQ(whole.failures, std::vector<std::string>{});
  EXPECT_EQ(whole.files, s.after);
  // The last record written by the whole run must be the record that the plan foresaw.
  EXPECT_EQ(Sorted(whole.record), Sorted(plan.record));
  // Every recorded file is where the record says, and nothing is on its way any more.
  for (const RecordedSong& song : plan.record.Songs()) {
    EXPECT_TRUE(song.file.empty() || whole.files.count(song.file) != 0) << song.id << " at " << song.file;
    EXPECT_EQ(song.previous, "") << song.id;
  }
  // Cut short anywhere, then planned and carried out again: the same files and record as the whole
  // run, and no song saved twice.
  for (int stop = 0;; ++stop) {
    SCOPED_TRACE("cut after " + std::to_string(stop) + " events");
    const Outcome cut = Carry(plan, record, s.files, s.foldsCase, stop);
    // The new plan starts from the last record the cut run wrote and the files it left, as a later
    // run would find them.
    const SyncPlan again = PlanSync(cut.record, input, FakeFolder(cut.files, s.foldsCase));
    const Outcome resumed = Carry(again, cut.record, cut.files, s.foldsCase);
    EXPECT_EQ(resumed.failures, std::vector<std::string>{});
    EXPECT_EQ(resumed.files, whole.files);
    EXPECT_EQ(Sorted(resumed.record), Sorted(whole.record));
    // Once the cut run reaches the same files and record as the whole run, every cut point has
    // been tried.
    if (cut.files == whole.files && cut.record == whole.record) break;
    // A bound on the loop, so a plan with no end fails the test instead of looping forever.
    ASSERT_LT(stop, 100) << "the run never ends";
  }
}

// A song missing from the list moves into removed/ while keeping its subfolder. A song another
// playlist still lists, or one whose file is gone, is only released. A song listed twice is
// planned once.
TEST(SyncPlanTest, EachSongIsSavedKeptRenamedOrMoved) {
  const Scenario scenarios[] = {
      {"a new song is saved", {}, {}, {Listed(1, "1", "A - a.mp3")}, {"save 1 A - a.mp3"}, {"A - a.mp3"}},
      {"a recorded song whose file is there is kept",
       {Recorded("1", "A - a.mp3")},
       {"A - a.mp3", "A - a.lrc"},
       {Listed(1, "1", "A - a.mp3")},
       {"keep 1 A - a.mp3"},
       {"A - a.mp3", "A - a.lrc"}},
      {"a recorded song whose file is gone is saved again",
       {Recorded("1", "A - a.mp3")},
       {},
       {Listed(1, "1", "A - a.mp3")},
       {"save 1 A - a.mp3"},
       {"A - a.mp3"}},
      {"a renamed title renames the file and its lyrics",
       {Recorded("1", "A - old.mp3")},
       {"A - old.mp3", "A - old.lrc"},
       {Listed(1, "1", "A - new.mp3")},
       {"rename 1 A - old.mp3 -> A - new.mp3 +A - old.lrc"},
       {"A - new.mp3", "A - new.lrc"}},
      {"a song the list no longer holds goes into removed/, below its own path",
       {Recorded("1", "Album/a.mp3"), Recorded("2", "b.mp3")},
       {"Album/a.mp3", "Album/a.lrc", "b.mp3"},
       {Listed(1, "2", "b.mp3")},
       {"keep 2 b.mp3", "move 1 Album/a.mp3 -> removed/Album/a.mp3 +Album/a.lrc"},
       {"b.mp3", "removed/Album/a.mp3", "removed/Album/a.lrc"}},
      {"a song another playlist lists is kept where it is",
       {Recorded("1", "a.mp3", {kPlaylist, "7"})},
       {"a.mp3"},
       {},
       {"release 1"},
       {"a.mp3"}},
      {"a song whose file is gone and that no playlist lists is forgotten",
       {Recorded("1", "a.mp3")},
       {},
       {},
       {"release 1"},
       {}},
      {"a song in removed/ that the list holds again comes back",
       {Recorded("1", "removed/a.mp3", {})},
       {"removed/a.mp3"},
       {Listed(1, "1", "a.mp3")},
       {"rename 1 removed/a.mp3 -> a.mp3"},
       {"a.mp3"}},
      {"a song listed twice is planned at its first place",
       {},
       {},
       {Listed(1, "7", "a.mp3"), Listed(2, "7", "a.mp3")},
       {"save 7 a.mp3"},
       {"a.mp3"}},
      {"a song without an id is saved like any other",
       {},
       {},
       {Listed(1, "", "a.mp3")},
       {"save - a.mp3"},
       {"a.mp3"}},
      {"a changed template renames every file, subfolders and all",
       {Recorded("1", "A - a.mp3"), Recorded("2", "B - b.mp3")},
       {"A - a.mp3", "B - b.mp3"},
       {Listed(1, "1", "Album/01 a.mp3"), Listed(2, "2", "Album/02 b.mp3")},
       {"rename 1 A - a.mp3 -> Album/01 a.mp3", "rename 2 B - b.mp3 -> Album/02 b.mp3"},
       {"Album/01 a.mp3", "Album/02 b.mp3"}},
  };
  for (const Scenario& s : scenarios) Check(s);
}

// Each wait names what holds the name: a file or folder of the user's, a recorded song, an earlier
// song in the list, lyrics of the user's, or a reserved place. A rename that must wait blocks the
// song that needed its old name.
TEST(SyncPlanTest, ANameIsNeverTakenFromWhatHasIt) {
  const Scenario scenarios[] = {
      {"a file of the user's under a song's name",
       {},
       {"A - a.mp3"},
       {Listed(1, "1", "A - a.mp3")},
       {"wait 1 A - a.mp3 held-by-file"},
       {"A - a.mp3"}},
      {"two songs of one name: the first in the list takes it",
       {},
       {},
       {Listed(1, "1", "x.mp3"), Listed(2, "2", "x.mp3")},
       {"wait 2 x.mp3 taken-by-song 1", "save 1 x.mp3"},
       {"x.mp3"}},
      {"a recorded song keeps its name against a new one before it",
       {Recorded("2", "x.mp3")},
       {"x.mp3"},
       {Listed(1, "1", "x.mp3"), Listed(2, "2", "x.mp3")},
       {"wait 1 x.mp3 held-by-song 2", "keep 2 x.mp3"},
       {"x.mp3"}},
      {"a rename waits for a file of the user's, and so does the song that needed its old name",
       {Recorded("1", "a.mp3"), Recorded("2", "b.mp3")},
       {"a.mp3", "b.mp3", "c.mp3"},
       {Listed(1, "2", "a.mp3"), Listed(2, "1", "c.mp3")},
       {"wait 2 a.mp3 held-by-song 1", "wait 1 c.mp3 held-by-file"},
       {"a.mp3", "b.mp3", "c.mp3"}},
      {"lyrics of the user's under the new name",
       {Recorded("1", "a.mp3")},
       {"a.mp3", "a.lrc", "b.lrc"},
       {Listed(1, "1", "b.mp3")},
       {"wait 1 b.mp3 lyrics-held"},
       {"a.mp3", "a.lrc", "b.lrc"}},
      {"lyrics of the user's under the new name of a song without lyrics",
       {Recorded("1", "a.mp3")},
       {"a.mp3", "b.lrc"},
       {Listed(1, "1", "b.mp3")},
       {"rename 1 a.mp3 -> b.mp3"},
       {"b.mp3", "b.lrc"}},
      {"names in the record's folder, in removed/ or outside the folder",
       {},
       {},
       {Listed(1, "1", "removed/x.mp3"), Listed(2, "2", ".velbrook/y.mp3"), Listed(3, "3", "REMOVED/z.mp3"),
        Listed(4, "4", "removed.mp3"), Listed(5, "5", "../x.mp3"), Listed(6, "6", "/x.mp3")},
       {"wait 1 removed/x.mp3 reserved", "wait 2 .velbrook/y.mp3 reserved", "wait 3 REMOVED/z.mp3 reserved",
        "wait 5 ../x.mp3 reserved", "wait 6 /x.mp3 reserved", "save 4 removed.mp3"},
       {"removed.mp3"}},
      {"a place in removed/ that a file of the user's has",
       {Recorded("1", "a.mp3")},
       {"a.mp3", "removed/a.mp3"},
       {},
       {"wait 1 removed/a.mp3 held-by-file"},
       {"a.mp3", "removed/a.mp3"}},
      {"a folder of the user's under a song's name",
       {},
       {"x.mp3/inside"},
       {Listed(1, "1", "x.mp3")},
       {"wait 1 x.mp3 held-by-file"},
       {"x.mp3/inside"}},
  };
  for (const Scenario& s : scenarios) Check(s);
}

// Renames are ordered so that each target is freed first. A ring of renames breaks by parking one
// song in .velbrook/parked/ under its id, and its lyrics go with it.
TEST(SyncPlanTest, RenamesRunAfterWhatFreesTheirNamesAndRingsGoThroughTheParkingFolder) {
  const Scenario scenarios[] = {
      {"a song inserted at the top shifts a chain of numbered names",
       {Recorded("1", "1.mp3"), Recorded("2", "2.mp3"), Recorded("3", "3.mp3")},
       {"1.mp3", "2.mp3", "3.mp3", "1.lrc"},
       {Listed(1, "9", "1.mp3"), Listed(2, "1", "2.mp3"), Listed(3, "2", "3.mp3"), Listed(4, "3", "4.mp3")},
       {"rename 3 3.mp3 -> 4.mp3", "rename 2 2.mp3 -> 3.mp3", "rename 1 1.mp3 -> 2.mp3 +1.lrc",
        "save 9 1.mp3"},
       {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "2.lrc"}},
      {"two songs that swap names",
       {Recorded("1", "01.mp3"), Recorded("2", "02.mp3")},
       {"01.mp3", "02.mp3", "01.lrc", "02.lrc"},
       {Listed(1, "2", "01.mp3"), Listed(2, "1", "02.mp3")},
       {"rename 2 02.mp3 -> .velbrook/parked/2.mp3 +02.lrc", "rename 1 01.mp3 -> 02.mp3 +01.lrc",
        "rename 2 .velbrook/parked/2.mp3 -> 01.mp3 +.velbrook/parked/2.lrc"},
       {"01.mp3", "02.mp3", "01.lrc", "02.lrc"}},
      {"a ring of three, with a parking name that a file of the user's has",
       {Recorded("1", "a.mp3"), Recorded("2", "b.mp3"), Recorded("3", "c.mp3")},
       {"a.mp3", "b.mp3", "c.mp3", ".velbrook/parked/1.mp3"},
       {Listed(1, "1", "b.mp3"), Listed(2, "2", "c.mp3"), Listed(3, "3", "a.mp3")},
       {"rename 1 a.mp3 -> .velbrook/parked/1-2.mp3", "rename 3 c.mp3 -> a.mp3", "rename 2 b.mp3 -> c.mp3",
        "rename 1 .velbrook/parked/1-2.mp3 -> b.mp3"},
       {"a.mp3", "b.mp3", "c.mp3", ".velbrook/parked/1.mp3"}},
      {"a song leaving for removed/ and one coming back from it swap",
       {Recorded("1", "a.mp3"), Recorded("2", "removed/a.mp3", {})},
       {"a.mp3", "removed/a.mp3"},
       {Listed(1, "2", "a.mp3")},
       {"rename 2 removed/a.mp3 -> .velbrook/parked/2.mp3", "move 1 a.mp3 -> removed/a.mp3",
        "rename 2 .velbrook/parked/2.mp3 -> a.mp3"},
       {"a.mp3", "removed/a.mp3"}},
      {"a new song takes the name a renamed one leaves",
       {Recorded("1", "a.mp3")},
       {"a.mp3"},
       {Listed(1, "1", "b.mp3"), Listed(2, "2", "a.mp3")},
       {"rename 1 a.mp3 -> b.mp3", "save 2 a.mp3"},
       {"a.mp3", "b.mp3"}},
      {"a song moved to removed/ leaves its name to a new one",
       {Recorded("1", "a.mp3")},
       {"a.mp3"},
       {Listed(1, "2", "a.mp3")},
       {"move 1 a.mp3 -> removed/a.mp3", "save 2 a.mp3"},
       {"a.mp3", "removed/a.mp3"}},
  };
  for (const Scenario& s : scenarios) Check(s);
}

// The same plans are expected whether or not the folder folds case: names that differ only in
// letter case always collide, and a case-only rename goes through the parking folder.
TEST(SyncPlanTest, NamesThatDifferOnlyInLetterCaseAreOneName) {
  for (const bool foldsCase : {false, true}) {
    SCOPED_TRACE(foldsCase ? "a file system that folds case" : "one that keeps it");
    const Scenario scenarios[] = {
        {"a title whose letter case changed goes through the parking folder",
         {Recorded("1", "a.mp3")},
         {"a.mp3", "a.lrc"},
         {Listed(1, "1", "A.mp3")},
         {"rename 1 a.mp3 -> .velbrook/parked/1.mp3 +a.lrc",
          "rename 1 .velbrook/parked/1.mp3 -> A.mp3 +.velbrook/parked/1.lrc"},
         {"A.mp3", "A.lrc"},
         "",
         foldsCase},
        {"two new songs of one name but for case",
         {},
         {},
         {Listed(1, "1", "x.mp3"), Listed(2, "2", "X.mp3")},
         {"wait 2 X.mp3 taken-by-song 1", "save 1 x.mp3"},
         {"x.mp3"},
         "",
         foldsCase},
        {"a recorded song holds its name in any case",
         {Recorded("1", "Song.mp3")},
         {"Song.mp3"},
         {Listed(1, "1", "Song.mp3"), Listed(2, "2", "SONG.mp3")},
         {"keep 1 Song.mp3", "wait 2 SONG.mp3 held-by-song 1"},
         {"Song.mp3"},
         "",
         foldsCase},
    };
    for (const Scenario& s : scenarios) Check(s);
  }
}

// With items, a listed song outside them is neither saved nor renamed, and a recorded song the
// list no longer holds is left in place. A song outside the items still keeps its name against one
// inside them.
TEST(SyncPlanTest, WithItemsTheOtherSongsAreNeitherSavedNorMoved) {
  const Scenario scenarios[] = {
      {"only the items are planned",
       {Recorded("1", "a.mp3"), Recorded("3", "c-old.mp3"), Recorded("9", "gone.mp3")},
       {"a.mp3", "c-old.mp3", "gone.mp3"},
       {Listed(1, "1", "a.mp3"), Listed(2, "2", "b.mp3"), Listed(3, "3", "c-new.mp3"),
        Listed(4, "4", "d.mp3")},
       {"save 2 b.mp3"},
       {"a.mp3", "b.mp3", "c-old.mp3", "gone.mp3"},
       "2"},
      {"a song outside the items keeps its name",
       {Recorded("1", "x.mp3")},
       {"x.mp3"},
       {Listed(1, "1", "x.mp3"), Listed(2, "2", "x.mp3")},
       {"wait 2 x.mp3 held-by-song 1"},
       {"x.mp3"},
       "2-"},
  };
  for (const Scenario& s : scenarios) Check(s);
}

TEST(SyncPlanTest, TheRecordFollowsThePlaylistsAndTheSongs) {
  const FolderRecord record =
      RecordOf({Recorded("1", "a.mp3", {"7"}), Recorded("2", "b.mp3", {kPlaylist, "7"}),
                Recorded("3", "c.mp3"), Recorded("4", "d.mp3")});
  // e.mp3 is a file of the user's, so both new targets that point at it must wait.
  const FakeFolder folder({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"});
  ListedSong changed = Listed(3, "3", "c.mp3");
  changed.line = "new line";
  changed.track = 5;
  const SyncInput input{kPlaylist,
                        {Listed(1, "1", "a.mp3"), changed, Listed(4, "4", "e.mp3"), Listed(5, "5", "e.mp3")},
                        nullptr};
  const SyncPlan plan = PlanSync(record, input, folder);
  ASSERT_EQ(Described(plan),
            (std::vector<std::string>{"keep 1 a.mp3", "keep 3 c.mp3", "wait 4 e.mp3 held-by-file",
                                      "wait 5 e.mp3 held-by-file", "release 2"}));
  // Song 3 is marked as changed because its line and track differ from the record's; song 1's are
  // the same.
  EXPECT_FALSE(plan.actions[0].changed);
  EXPECT_TRUE(plan.actions[1].changed);
  // Song 1 joins this playlist; song 2 leaves it and stays for the other; song 3 takes its new line;
  // song 4 waits where it is, in the playlist; song 5, unrecorded, stays out of the record.
  EXPECT_EQ(plan.record.Find("1")->playlists, (std::vector<Text>{"7", kPlaylist}));
  EXPECT_EQ(plan.record.Find("2")->playlists, (std::vector<Text>{"7"}));
  EXPECT_EQ(plan.record.Find("3")->line, "new line");
  EXPECT_EQ(plan.record.Find("3")->track, 5);
  EXPECT_EQ(plan.record.Find("4")->file, "d.mp3");
  EXPECT_EQ(plan.record.Find("4")->line, "line 4");
  EXPECT_EQ(plan.record.Find("5"), nullptr);
  // All of it is the record's alone: one batch.
  for (const SyncAction& action : plan.actions) EXPECT_EQ(action.batch, 0);
}

// The first two renames do not depend on each other and share batch 0. b.mp3 can only move to
// c.mp3 once c.mp3 has left, so it takes batch 1. The save comes last, in batch 2.
TEST(SyncPlanTest, IndependentMovesShareABatchAndDependentOnesDoNot) {
  const FolderRecord record =
      RecordOf({Recorded("1", "a.mp3"), Recorded("2", "b.mp3"), Recorded("3", "c.mp3")});
  const SyncInput input{
      kPlaylist,
      {Listed(1, "1", "x/a.mp3"), Listed(2, "2", "c.mp3"), Listed(3, "3", "d.mp3"), Listed(4, "4", "n.mp3")},
      nullptr};
  const SyncPlan plan = PlanSync(record, input, FakeFolder({"a.mp3", "b.mp3", "c.mp3"}));
  ASSERT_EQ(Described(plan), (std::vector<std::string>{"rename 1 a.mp3 -> x/a.mp3", "rename 3 c.mp3 -> d.mp3",
                                                       "rename 2 b.mp3 -> c.mp3", "save 4 n.mp3"}));
  std::vector<int> batches;
  for (const SyncAction& action : plan.actions) batches.push_back(action.batch);
  EXPECT_EQ(batches, (std::vector<int>{0, 0, 1, 2}));
}

TEST(SyncPlanTest, ACutShortMoveIsFoundAtEitherPlace) {
  // A record caught mid-move: the file it names is b.mp3 and its previous place is a.mp3. The plan
  // must find the song at either name.
  RecordedSong moving = Recorded("1", "b.mp3");
  moving.previous = "a.mp3";
  const Scenario scenarios[] = {
      {"before the move",
       {moving},
       {"a.mp3"},
       {Listed(1, "1", "b.mp3")},
       {"rename 1 a.mp3 -> b.mp3"},
       {"b.mp3"}},
      {"after it", {moving}, {"b.mp3"}, {Listed(1, "1", "b.mp3")}, {"keep 1 b.mp3"}, {"b.mp3"}},
      {"after it, and the template changed back",
       {moving},
       {"b.mp3"},
       {Listed(1, "1", "a.mp3")},
       {"rename 1 b.mp3 -> a.mp3"},
       {"a.mp3"}},
  };
  for (const Scenario& s : scenarios) Check(s);
}

}  // namespace
}  // namespace velbrook
