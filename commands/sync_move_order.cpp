#include "commands/sync_move_order.h"

#include <map>
#include <set>
#include <string>
#include <utility>

#include "commands/lyrics_file.h"
#include "commands/name_turns.h"
#include "commands/song_file_name.h"

namespace velbrook {
namespace {

// How many parking names a song tries before its ring waits.
constexpr int kParkingTries = 100;

// A free parking name for the song: its id, then its id with "-2", "-3"...; empty when none is free.
Text ParkingPlace(const std::string& id, const FolderEntries& entries) {
  for (int attempt = 1; attempt <= kParkingTries; ++attempt) {
    // Appended piece by piece: GCC 12's optimiser warns of an overlapping copy in "-" + number.
    Text place = Text(kParkingFolder) + "/" + id;
    if (attempt > 1) {
      place += '-';
      place += std::to_string(attempt);
    }
    place += kSongExtension;
    if (!entries.Exists(place) && !entries.Exists(LyricsFileOf(place))) return place;
  }
  return {};
}

// The song as the record has it, with its file at `file`: what a step that leaves the record as it
// was but for where the file is records.
RecordedSong AsRecorded(const SyncAction& action, const FolderRecord& record, const Text& file) {
  const RecordedSong* recorded = record.Find(action.song.id);
  RecordedSong song = recorded != nullptr ? *recorded : action.song;
  song.file = file;
  song.previous.clear();
  return song;
}

// The two steps of a parked song: out of the way, then into its name once the ring has moved on.
std::pair<SyncAction, SyncAction> Parked(const SyncAction& action, const FolderRecord& record,
                                         const Text& place) {
  const Text parkedLyrics = LyricsFileOf(place);
  SyncAction out = action;
  out.step = SyncStep::kRename;
  out.to = place;
  out.changed = false;
  out.song = AsRecorded(action, record, place);
  SyncAction in = action;
  in.from = place;
  if (!action.lyrics.empty()) in.lyrics = parkedLyrics;
  return {out, in};
}

SyncAction Waiting(SyncAction action, const FolderRecord& record) {
  action.step = SyncStep::kWait;
  action.reason = WaitReason::kHeldByFile;
  action.changed = false;
  action.song = AsRecorded(action, record, action.from);
  return action;
}

}  // namespace

std::vector<SyncAction> OrderMoves(std::vector<SyncAction> moves, const FolderRecord& record,
                                   const FolderEntries& entries) {
  std::map<Text, std::size_t> leaving;
  for (std::size_t i = 0; i < moves.size(); ++i) leaving[NameTurns::Key(moves[i].from)] = i;
  std::vector<bool> done(moves.size(), false);
  std::vector<SyncAction> ordered;
  for (std::size_t first = 0; first < moves.size(); ++first) {
    if (done[first]) continue;
    // Each target is left by one move at most and each move leaves one name, so the walk ends at a
    // free name, at a move already placed, or back at `first`.
    std::vector<std::size_t> path{first};
    bool ring = false;
    while (path.size() <= moves.size()) {
      const auto next = leaving.find(NameTurns::Key(moves[path.back()].to));
      if (next == leaving.end() || done[next->second]) break;
      if (next->second == first) {
        ring = true;
        break;
      }
      path.push_back(next->second);
    }
    for (const std::size_t i : path) done[i] = true;
    const Text place = ring ? ParkingPlace(moves[first].song.id, entries) : Text();
    if (ring && place.empty()) {
      for (const std::size_t i : path) ordered.push_back(Waiting(moves[i], record));
      continue;
    }
    std::pair<SyncAction, SyncAction> parked;
    if (ring) {
      parked = Parked(moves[first], record, place);
      ordered.push_back(parked.first);
    }
    for (std::size_t k = path.size(); k > 1; --k) ordered.push_back(moves[path[k - 1]]);
    ordered.push_back(ring ? parked.second : moves[first]);
  }
  return ordered;
}

void NumberBatches(std::vector<SyncAction>& actions) {
  enum class Group { kRecordOnly, kMoves, kSaves };
  int batch = -1;
  Group current = Group::kRecordOnly;
  std::set<Text> leaving;
  for (SyncAction& action : actions) {
    const bool moves = action.step == SyncStep::kRename || action.step == SyncStep::kMove;
    const Group group = moves                            ? Group::kMoves
                        : action.step == SyncStep::kSave ? Group::kSaves
                                                         : Group::kRecordOnly;
    // A parked song's second step takes the name that the ring's last move leaves, so it is never in
    // the batch of its first.
    if (batch < 0 || group != current || (moves && leaving.count(NameTurns::Key(action.to)) != 0)) {
      ++batch;
      current = group;
      leaving.clear();
    }
    leaving.insert(NameTurns::Key(action.from));
    action.batch = batch;
  }
}

}  // namespace velbrook
