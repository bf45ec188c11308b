#include "commands/sync_plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "commands/lyrics_file.h"
#include "commands/name_turns.h"
#include "commands/sync_move_order.h"

namespace velbrook {
namespace {

constexpr char kSeparator = '/';

// Names that differ only in letter case are one name, as on the file systems that fold case.
Text NameKey(const Text& path) { return NameTurns::Key(path); }

// One song that the plan has a step for, with what the claims of names decide about it.
struct Candidate {
  SyncAction action;
  bool moves = false;  // a rename or a move into removed/: it holds `from` until it is carried out
};

bool HasPlaylist(const RecordedSong& song, const Text& playlist) {
  return std::find(song.playlists.begin(), song.playlists.end(), playlist) != song.playlists.end();
}

std::vector<Text> WithPlaylist(std::vector<Text> playlists, const Text& playlist) {
  if (std::find(playlists.begin(), playlists.end(), playlist) == playlists.end())
    playlists.push_back(playlist);
  return playlists;
}

std::vector<Text> WithoutPlaylist(std::vector<Text> playlists, const Text& playlist) {
  std::erase(playlists, playlist);
  return playlists;
}

bool IsUnder(const Text& path, const Text& folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == kSeparator;
}

bool SameAsciiLetters(const Text& a, const char* b) {
  const Text lower(b);
  return a.size() == lower.size() && std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x) == y;
         });
}

// Whether the path lies in the record's folder or in removed/ (whatever their letters' case, which
// some file systems ignore), or not inside the folder at all.
bool IsReserved(const Text& path) {
  const Text first = path.substr(0, path.find(kSeparator));
  return !IsPathWithinFolder(path) ||
         (path.find(kSeparator) != std::string::npos &&
          (SameAsciiLetters(first, kRecordFolder) || SameAsciiLetters(first, kRemovedFolder)));
}

// Where a song the playlists no longer list goes: its path below removed/; a song caught parked keeps
// only its file's name.
Text RemovedPlace(const Text& location) {
  const Text parking = kParkingFolder;
  const Text kept = IsUnder(location, parking) ? location.substr(parking.size() + 1) : location;
  return Text(kRemovedFolder) + kSeparator + kept;
}

class Planner {
 public:
  Planner(const FolderRecord& record, const SyncInput& input, const FolderEntries& entries)
      : record_(record), input_(input), entries_(entries) {}

  SyncPlan Plan() {
    ListedSongs();
    if (input_.items == nullptr) UnlistedSongs();
    HoldTheRest();
    for (std::size_t i = 0; i < candidates_.size(); ++i) Claim(i);
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      if (candidates_[i].moves && candidates_[i].action.step == SyncStep::kWait) Stay(i);
    }
    return Assemble();
  }

 private:
  bool Selected(int position) const { return input_.items == nullptr || input_.items->Contains(position); }

  void Add(SyncAction action, bool moves) {
    if (moves) sources_[NameKey(action.from)] = candidates_.size();
    candidates_.push_back({std::move(action), moves});
  }

  void ListedSongs() {
    for (const ListedSong& listed : input_.songs) {
      if (!listed.id.empty() && !listedIds_.insert(listed.id).second) continue;
      const RecordedSong* recorded = listed.id.empty() ? nullptr : record_.Find(listed.id);
      if (Selected(listed.position)) Listed(listed, recorded);
    }
  }

  void Listed(const ListedSong& listed, const RecordedSong* recorded) {
    SyncAction action;
    action.position = listed.position;
    if (recorded != nullptr) {
      action.song = *recorded;
    } else {
      action.song.id = listed.id;
    }
    action.song.playlists = WithPlaylist(action.song.playlists, input_.playlistId);
    const Text location = recorded != nullptr ? RecordedLocation(*recorded, entries_) : Text();
    action.changed =
        recorded != nullptr &&
        (recorded->line != listed.line || recorded->album != listed.album || recorded->track != listed.track);
    action.song.line = listed.line;
    action.song.album = listed.album;
    action.song.track = listed.track;
    action.song.previous.clear();
    action.from = location;
    action.to = listed.file;
    action.lyrics = recorded != nullptr ? RecordedLyrics(*recorded, location, entries_) : Text();
    if (location != listed.file && action.lyrics == LyricsFileOf(listed.file)) action.lyrics.clear();
    action.song.file = listed.file;
    if (location.empty()) {
      action.step = SyncStep::kSave;
    } else if (location == listed.file) {
      action.step = SyncStep::kKeep;
      held_[NameKey(location)] = listed.id;
    } else {
      action.step = SyncStep::kRename;
    }
    if (listed.id.empty()) action.song = RecordedSong{};
    Add(std::move(action), !location.empty() && location != listed.file);
  }

  void UnlistedSongs() {
    for (const RecordedSong& recorded : record_.Songs()) {
      if (listedIds_.count(recorded.id) != 0 || !HasPlaylist(recorded, input_.playlistId)) continue;
      SyncAction action;
      action.song = recorded;
      action.song.playlists = WithoutPlaylist(recorded.playlists, input_.playlistId);
      action.song.previous.clear();
      action.from = RecordedLocation(recorded, entries_);
      action.song.file = action.from;
      action.lyrics = RecordedLyrics(recorded, action.from, entries_);
      const Text removed = kRemovedFolder;
      if (action.song.playlists.empty() && !action.from.empty() && !IsUnder(action.from, removed)) {
        action.step = SyncStep::kMove;
        action.to = RemovedPlace(action.from);
        action.song.file = action.to;
        if (action.lyrics == LyricsFileOf(action.to)) action.lyrics.clear();
        Add(std::move(action), true);
      } else {
        action.step = SyncStep::kRelease;
        if (!action.from.empty()) held_[NameKey(action.from)] = recorded.id;
        Add(std::move(action), false);
      }
    }
  }

  // Every other recorded song keeps its file where it is, and with it the name.
  void HoldTheRest() {
    std::set<std::string> planned;
    for (const Candidate& candidate : candidates_) planned.insert(candidate.action.song.id);
    for (const RecordedSong& recorded : record_.Songs()) {
      if (planned.count(recorded.id) != 0) continue;
      const Text location = RecordedLocation(recorded, entries_);
      if (!location.empty()) held_[NameKey(location)] = recorded.id;
    }
  }

  void Wait(std::size_t index, WaitReason reason, std::string otherId = {}) {
    SyncAction& action = candidates_[index].action;
    const RecordedSong* recorded = record_.Find(action.song.id);
    if (recorded != nullptr) {
      RecordedSong song = *recorded;
      // A listed song joins this playlist at once; one that is to leave it stays in it until it has.
      if (action.step != SyncStep::kMove) song.playlists = action.song.playlists;
      song.file = action.from;
      song.previous.clear();
      action.song = song;
    }
    action.step = SyncStep::kWait;
    action.changed = false;
    action.reason = reason;
    action.otherId = std::move(otherId);
  }

  // Decides whether the song may take its new name.
  void Claim(std::size_t index) {
    const SyncAction& action = candidates_[index].action;
    if (action.step != SyncStep::kSave && action.step != SyncStep::kRename && action.step != SyncStep::kMove)
      return;
    const Text& name = action.to;
    const Text key = NameKey(name);
    // Its own old name when only the letter case changes: a file system that folds case sees one name.
    const auto leaver = sources_.find(key);
    const bool leaving = leaver != sources_.end();
    if (action.step != SyncStep::kMove && IsReserved(name)) {
      Wait(index, WaitReason::kReservedName);
    } else if (const auto claimed = claims_.find(key); claimed != claims_.end()) {
      Wait(index, WaitReason::kTakenBySong, candidates_[claimed->second].action.song.id);
    } else if (const auto held = held_.find(key); held != held_.end()) {
      Wait(index, WaitReason::kHeldBySong, held->second);
    } else if (!leaving && entries_.Exists(name)) {
      Wait(index, WaitReason::kHeldByFile);
    } else if (!action.lyrics.empty() && entries_.Exists(LyricsFileOf(name)) &&
               !(leaving &&
                 NameKey(candidates_[leaver->second].action.lyrics) == NameKey(LyricsFileOf(name)))) {
      Wait(index, WaitReason::kLyricsHeld);
    } else {
      claims_[key] = index;
    }
  }

  // A mover that waits keeps its name: whoever claimed that name waits too, and so on down the line.
  void Stay(std::size_t index) {
    for (std::size_t bound = candidates_.size(); bound > 0; --bound) {
      const SyncAction& action = candidates_[index].action;
      const Text key = NameKey(action.from);
      sources_.erase(key);
      held_[key] = action.song.id;
      const auto claimed = claims_.find(key);
      if (claimed == claims_.end()) return;
      const std::size_t next = claimed->second;
      claims_.erase(claimed);
      if (candidates_[next].action.step == SyncStep::kWait) return;
      Wait(next, WaitReason::kHeldBySong, action.song.id);
      if (!candidates_[next].moves) return;
      index = next;
    }
  }

  SyncPlan Assemble() {
    SyncPlan plan;
    const auto isRecordOnly = [](SyncStep step) {
      return step == SyncStep::kKeep || step == SyncStep::kRelease || step == SyncStep::kWait;
    };
    for (const Candidate& candidate : candidates_) {
      if (isRecordOnly(candidate.action.step)) plan.actions.push_back(candidate.action);
    }
    std::vector<SyncAction> moves;
    for (const Candidate& candidate : candidates_) {
      if (candidate.moves && candidate.action.step != SyncStep::kWait) moves.push_back(candidate.action);
    }
    for (SyncAction& action : OrderMoves(std::move(moves), record_, entries_))
      plan.actions.push_back(std::move(action));
    for (const Candidate& candidate : candidates_) {
      if (candidate.action.step == SyncStep::kSave) plan.actions.push_back(candidate.action);
    }
    NumberBatches(plan.actions);
    plan.record = record_;
    for (const SyncAction& action : plan.actions)
      plan.record = RecordAfterAction(std::move(plan.record), action);
    return plan;
  }

  const FolderRecord& record_;
  const SyncInput& input_;
  const FolderEntries& entries_;
  std::vector<Candidate> candidates_;  // the listed songs in list order, then the unlisted ones
  std::set<std::string> listedIds_;
  // By NameKey: names that stay taken, and the song that has each; names that a mover leaves, and
  // the candidate that leaves it; names taken in this sync, and the candidate that takes it.
  std::map<Text, std::string> held_;
  std::map<Text, std::size_t> sources_;
  std::map<Text, std::size_t> claims_;
};

}  // namespace

SyncPlan PlanSync(const FolderRecord& record, const SyncInput& input, const FolderEntries& entries) {
  return Planner(record, input, entries).Plan();
}

Text RecordedLocation(const RecordedSong& song, const FolderEntries& entries) {
  if (!song.previous.empty() && entries.Exists(song.previous)) return song.previous;
  if (!song.file.empty() && entries.Exists(song.file)) return song.file;
  return {};
}

Text RecordedLyrics(const RecordedSong& song, const Text& location, const FolderEntries& entries) {
  if (location.empty()) return {};
  if (entries.Exists(LyricsFileOf(location))) return LyricsFileOf(location);
  // A song's lyrics move first: a move cut short may have left them at the new name alone.
  if (location == song.previous && !song.file.empty() && entries.Exists(LyricsFileOf(song.file)))
    return LyricsFileOf(song.file);
  return {};
}

FolderRecord RecordBeforeAction(FolderRecord record, const SyncAction& action) {
  if (action.step != SyncStep::kRename && action.step != SyncStep::kMove)
    return RecordAfterAction(std::move(record), action);
  RecordedSong song = action.song;
  song.previous = action.from;
  // A song on its way into removed/ stays in the playlist until it is there, so that a run cut short
  // moves it again.
  if (const RecordedSong* recorded = record.Find(song.id);
      action.step == SyncStep::kMove && recorded != nullptr)
    song.playlists = recorded->playlists;
  record.Put(song);
  return record;
}

FolderRecord RecordAfterAction(FolderRecord record, const SyncAction& action) {
  if (action.song.id.empty()) return record;
  if (action.step == SyncStep::kWait && record.Find(action.song.id) == nullptr) return record;
  if (action.step == SyncStep::kRelease && action.song.playlists.empty() && action.song.file.empty()) {
    record.Remove(action.song.id);
  } else {
    record.Put(action.song);
  }
  return record;
}

}  // namespace velbrook
