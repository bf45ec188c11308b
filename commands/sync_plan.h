#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "commands/folder_entries.h"
#include "commands/folder_record.h"
#include "commands/item_selection.h"

namespace velbrook {

// Where songs that no playlist of the folder lists any more go, relative to the folder.
inline constexpr char kRemovedFolder[] = "removed";
// Where a song waits while songs swap names (a -> b while b -> a), relative to the folder.
inline constexpr char kParkingFolder[] = ".velbrook/parked";

// One song of the playlist as the sync sees it. Texts are GB18030.
struct ListedSong {
  int position = 0;  // in the list, from 1
  std::string id;    // the song id's digits; empty when the page gave none
  Text file;         // its name from the name template (RenderFile), relative to the folder
  Text line;         // the list line, album and track, as the record keeps them
  Text album;
  int track = 0;
};

enum class SyncStep {
  kSave,     // not recorded, or recorded without its file: saved as `save` saves it, at `to`
  kKeep,     // recorded and its file is where its name says: nothing to do on disk but its lyrics'
             // return from a move cut short (`lyrics`)
  kRename,   // recorded, its file is at `from`, its name is now `to`
  kMove,     // the playlist no longer lists it and no other playlist of the record does: into removed/
  kRelease,  // the playlist no longer lists it, but another playlist does, or its file is gone
  kWait,     // its name is taken: nothing is done on disk; `reason` tells why
};

enum class WaitReason {
  kNone,
  kHeldByFile,    // a file the record does not know has the name (never replaced)
  kHeldBySong,    // a recorded song that stays where it is has the name (`otherId`)
  kTakenBySong,   // a song earlier in the list takes the same name in this sync (`otherId`)
  kLyricsHeld,    // the ".lrc" that would come with it has a file the record does not know
  kReservedName,  // the name lies in the record's folder or in removed/, or outside the folder
};

// One step of a sync, with the song's record once the step is done.
struct SyncAction {
  SyncStep step = SyncStep::kKeep;
  int position = 0;  // the song's position in the list; 0 for a song the list no longer holds
  // Its record after the step; never put for a kWait of a song not recorded, nor for a song without
  // an id (a save that fails as `save` fails it).
  RecordedSong song;
  Text from;  // kRename, kMove: where the file is; kKeep, kWait, kRelease: where it is, if anywhere
  Text to;    // kSave, kRename, kMove: where it goes; kWait: the name it waits for
  // The song's ".lrc": beside `from`, or where a move cut short has already put it. kRename, kMove:
  // the one to move to LyricsFileOf(to), before the song (empty when there is none, or it is there
  // already). kKeep: when it is not LyricsFileOf(from), moving it there is the step's only work.
  // kWait, kRelease: where it is. Empty when the song has none.
  Text lyrics;
  bool changed = false;  // kKeep, kRename: its line, album or track differs from the record's
  WaitReason reason = WaitReason::kNone;
  std::string otherId;  // kWait for kHeldBySong and kTakenBySong: the song that has the name
  // The actions of one batch, which follow each other, may share their record writes: the record of
  // every one of them before (RecordBeforeAction, in turn) written once, the batch carried out, and
  // the record after those that succeeded (RecordAfterAction) written once. No action of a batch
  // takes a name that another one leaves, nor moves the same song again, so that a run cut short
  // halfway through a batch still finds every file. Numbered from 0 in the order of the actions.
  int batch = 0;
};

struct SyncPlan {
  // In the order to carry them out: the steps that change only the record (keep, release, wait), in
  // list order; then the renames and moves, each after the one that frees its name (a song of a
  // ring of swaps steps through kParkingFolder: two kRename steps); then the saves, in list order.
  std::vector<SyncAction> actions;
  FolderRecord record;  // the record once every action is done
};

struct SyncInput {
  Text playlistId;
  std::vector<ListedSong> songs;         // the whole list, in list order
  const ItemSelection* items = nullptr;  // null for every position
};

// What a sync of `input` into a folder with `record` and `entries` does, changing nothing: each song
// of the list once (a song listed twice at its first position). A song of the list is kept, renamed
// or saved; with items, the songs outside them and the songs the list no longer holds are left as
// they are. A recorded song of this playlist that it no longer lists is moved into removed/ (its path
// kept below it) unless another playlist of the record lists it. A name that something else has is
// never taken: the song waits, and so does every song that needed the name it then keeps.
SyncPlan PlanSync(const FolderRecord& record, const SyncInput& input, const FolderEntries& entries);

// The record to write before carrying out `action`: for a save, rename or move it names the new
// place first (and the old one as `previous`), so that a run cut short at any point finds the file.
// For the other steps it is the record after them.
FolderRecord RecordBeforeAction(FolderRecord record, const SyncAction& action);

// The record once `action` has succeeded. A failed action leaves RecordBeforeAction's record, which
// the next plan reads right.
FolderRecord RecordAfterAction(FolderRecord record, const SyncAction& action);

// Where a recorded song's file is: its previous place while that still exists (a move not yet
// done), else its file when that exists; empty when neither does.
Text RecordedLocation(const RecordedSong& song, const FolderEntries& entries);

// Where the ".lrc" of a recorded song whose file is at `location` is: beside it, or, while a move is
// under way, beside the file's new name, where the move puts it first; empty when it has none.
Text RecordedLyrics(const RecordedSong& song, const Text& location, const FolderEntries& entries);

}  // namespace velbrook
