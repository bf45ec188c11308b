#pragma once

#include <string>

#include "commands/run_sync.h"

namespace velbrook {

// The plan of a sync as `--dry-run` prints it: one line per song, in the order a real run takes
// the steps, each "save: NAME", "keep: NAME", "rename: OLD -> NEW", "move: NAME -> removed/NAME" or
// "wait: NAME (why)". A song that steps aside for a swap of names shows as its one rename.
std::string PlanLines(const SyncPlan& plan);

// The line of a step of a real run (renamed, moved, kept, waiting, failed), without its line feed;
// empty for a step that gets none.
std::string StepLine(const SyncStepEnd& step);

// Why a song waits, in words for the user.
std::string WaitText(const SyncAction& action);

// The summary of a sync: "N saved, N renamed, N kept, N moved, N failed", with ", N waiting" and
// ", N not tried" when there are any.
std::string SyncSummary(const SyncOutcome& outcome, int failedSaves);

}  // namespace velbrook
