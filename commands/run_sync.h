#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/text.h"
#include "commands/folder_record.h"
#include "commands/item_selection.h"
#include "commands/run_downloads.h"
#include "commands/run_songs.h"
#include "commands/sync_plan.h"

namespace velbrook {

class WindowOperations;

// What a sync of one playlist into one folder is given.
struct SyncRequest {
  Text folder;
  Text playlistId;
  std::vector<ListedSong> songs;         // the whole list, in list order (ListedSongsOf)
  const ItemSelection* items = nullptr;  // null for every position
  // Told how many songs the run of the saves takes up, before it starts; may be empty.
  std::function<void(int songs)> savesStarting;
};

// Why a sync did not start, or stopped before its plan's end.
enum class SyncStop {
  kNone,
  kLocked,            // another run holds the folder's record, or its lock cannot be had
  kRecordUnusable,    // the record is damaged, of an unknown version, or cannot be read: left as it is
  kRecordNotWritten,  // the record could not be written: no further step is taken
};

// How one step of the plan ended. `error` (UTF-8) is empty when it was done; `tagError` tells a tag
// that could not be rewritten after a rename or keep, which leaves the song where the step put it.
struct SyncStepEnd {
  SyncAction action;
  std::string error;
  std::string tagError;
};

struct SyncOutcome {
  SyncStop stop = SyncStop::kNone;
  std::string error;  // with a stop: why, in UTF-8
  SyncPlan plan;
  std::vector<SyncStepEnd> steps;  // every step but the saves, in the order carried out
  RunSummary saves;                // the run over the songs to save
  int saved = 0;
  int renamed = 0;
  int kept = 0;
  int moved = 0;
  int waiting = 0;
  int failedSteps = 0;       // renames, moves and keeps that failed, and tags not rewritten
  bool interrupted = false;  // the observer said stop before the plan's end
  bool playlistFileFailed = false;
};

// Called once a step other than a save has ended, on the caller's thread.
using SyncStepListener = std::function<void(const SyncStepEnd& end)>;

// What the sync of `request` would do, changing nothing: the plan over the folder's record as it is,
// read without its lock. A record that cannot be used gives kRecordUnusable.
SyncOutcome PlanFolderSync(const SyncRequest& request);

// Syncs the playlist that 列表框1 holds into `request.folder`, which the window's folder browser must
// give too: takes the folder's FolderRecordLock, reads its record, plans, and carries out the plan
// batch by batch, the record written before and after each (RecordBeforeAction, RecordAfterAction),
// so that a run cut short at any moment leaves every file where the record finds it. The saves go
// through RunSongs with `options` (its items, names and per-song record taken over) and `extras` but
// the playlist file, which the sync writes itself from the record: each listed song's file, a waiting
// song's old one. A song saved is recorded before it is fetched; one not saved after all goes back to
// what the record had. With tags on, a kept or renamed song whose line, album or track changed gets
// its tag rewritten.
SyncOutcome RunSync(WindowOperations& window, const SongResolver& resolver, RunSongsOptions options,
                    RunObserver& observer, const RunExtras& extras, const SyncRequest& request,
                    const SyncStepListener& stepEnded);

}  // namespace velbrook
