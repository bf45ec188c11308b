#pragma once

#include <vector>

#include "commands/folder_entries.h"
#include "commands/sync_plan.h"

namespace velbrook {

// The renames and moves that a sync plan grants (every target free, or left by another of them, and
// no two with one target), each after the one that leaves its target. A ring of them (a -> b while
// b -> a), and a song whose name changes only in letter case (one name where case is folded), is
// broken by parking one song in kParkingFolder first and giving it its name last; when no
// parking name is free, the songs of the ring wait (kHeldByFile). A parked song's record is the one
// `record` has, its file in the parking place, so that a run cut short there still knows its playlists.
std::vector<SyncAction> OrderMoves(std::vector<SyncAction> moves, const FolderRecord& record,
                                   const FolderEntries& entries);

// Numbers the batches of the plan's actions in place (SyncAction::batch).
void NumberBatches(std::vector<SyncAction>& actions);

}  // namespace velbrook
