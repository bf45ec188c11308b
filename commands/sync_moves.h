#pragma once

#include <string>

#include "base/text.h"
#include "commands/sync_plan.h"

namespace velbrook {

// Carries out the file work of one step of a sync plan in `folder`, never replacing anything:
// kRename and kMove move the song's lyrics (SyncAction::lyrics) to LyricsFileOf(to) and then the song
// to `to`, creating the folders on the way; kKeep moves lyrics that a move cut short left elsewhere to
// LyricsFileOf(from). Other steps have no file work here (a save is the run's). Empty on success, else
// what failed in UTF-8; when the song cannot move, its lyrics go back where they were.
std::string CarryOutSyncMove(const Text& folder, const SyncAction& action);

}  // namespace velbrook
