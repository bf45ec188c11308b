/*
 * Turns a sync plan, and the steps of a real sync, into lines for the user. PlanLines walks
 * plan.actions in order and writes one line per action. StepLine writes the line for one finished
 * step, and SyncSummary joins the outcome's counters. Every path goes through PrintableLine, so a
 * title cannot break a line. Renames into the parking folder are hidden. In the plan, the parked
 * song's first path is remembered by song id, so its later rename out of parking prints as one
 * rename from where it started.
 */
#include "cli/sync_report.h"

#include <map>

#include "cli/terminal_text.h"
#include "commands/sync_plan.h"

namespace velbrook {
namespace {

std::string Name(const Text& path) { return PrintableLine(path); }

// The "/" limits the match to paths inside the folder. A name that only begins with the folder's
// name does not count.
bool IsParking(const Text& path) { return path.starts_with(Text(kParkingFolder) + "/"); }

std::string Count(int count, const char* what) { return std::to_string(count) + " " + what; }

}  // namespace

std::string WaitText(const SyncAction& action) {
  switch (action.reason) {
    case WaitReason::kHeldByFile:
      return "a file that velbrook did not save has the name; it is never replaced: move it away";
    case WaitReason::kHeldBySong:
      return "the song " + action.otherId + " keeps that name";
    case WaitReason::kTakenBySong:
      return "the song " + action.otherId + " earlier in the list takes the same name";
    case WaitReason::kLyricsHeld:
      return "a file that velbrook did not save has the name of its lyrics; it is never replaced: move it "
             "away";
    case WaitReason::kReservedName:
      return "the name lies in " + std::string(kRecordFolder) + "/, " + kRemovedFolder +
             "/ or outside the folder";
    case WaitReason::kNone:
      break;
  }
  // kNone, and any value outside the enumeration, fall through to this general text.
  return "its name is taken";
}

std::string PlanLines(const SyncPlan& plan) {
  std::string lines;
  // An entry is added by the rename into parking, which comes earlier in actions than the same
  // song's rename out of it.
  std::map<std::string, Text> parkedFrom;  // by song id: where a parked song was
  for (const SyncAction& action : plan.actions) {
    switch (action.step) {
      case SyncStep::kSave:
        lines += "save: " + Name(action.to) + "\n";
        break;
      case SyncStep::kKeep:
        lines += "keep: " + Name(action.from) + "\n";
        break;
      case SyncStep::kRename:
        // The step aside prints nothing itself.
        if (IsParking(action.to)) {
          parkedFrom[action.song.id] = action.from;
          break;
        }
        lines +=
            "rename: " +
            Name(IsParking(action.from) && parkedFrom.count(action.song.id) != 0 ? parkedFrom[action.song.id]
                                                                                 : action.from) +
            " -> " + Name(action.to) + "\n";
        break;
      case SyncStep::kMove:
        lines += "move: " + Name(action.from) + " -> " + Name(action.to) + "\n";
        break;
      case SyncStep::kRelease:
        // A song of another playlist of the folder stays where it is.
        if (!action.from.empty()) lines += "keep: " + Name(action.from) + " (another playlist lists it)\n";
        break;
      case SyncStep::kWait:
        lines += "wait: " + Name(action.to) + " (" + WaitText(action) + ")\n";
        break;
    }
  }
  return lines;
}

std::string StepLine(const SyncStepEnd& step) {
  const SyncAction& action = step.action;
  // A step with an error reports its from path and the error, whatever kind of step it is.
  if (!step.error.empty()) return "failed: " + Name(action.from) + " (" + step.error + ")";
  std::string line;
  switch (action.step) {
    case SyncStep::kRename:
      // No map is kept here, so in a real run the later rename out of parking shows the parking
      // path as its old name.
      if (IsParking(action.to)) return {};
      line = "renamed: " + Name(action.from) + " -> " + Name(action.to);
      break;
    case SyncStep::kMove:
      line = "moved: " + Name(action.from) + " -> " + Name(action.to);
      break;
    case SyncStep::kKeep:
      line = "kept: " + Name(action.from);
      break;
    case SyncStep::kRelease:
      if (action.from.empty()) return {};
      line = "kept: " + Name(action.from) + " (another playlist lists it)";
      break;
    case SyncStep::kWait:
      // A wait line returns early, so tagError is never added to it.
      return "waiting: " + Name(action.to) + " (" + WaitText(action) + ")";
    case SyncStep::kSave:
      return {};
  }
  // A tag error is added to rename, move, keep and release lines.
  if (!step.tagError.empty()) line += " (" + step.tagError + ")";
  return line;
}

std::string SyncSummary(const SyncOutcome& outcome, int failedSaves) {
  std::string summary = Count(outcome.saved, "saved") + ", " + Count(outcome.renamed, "renamed") + ", " +
                        Count(outcome.kept, "kept") + ", " + Count(outcome.moved, "moved") + ", " +
                        Count(failedSaves + outcome.failedSteps, "failed");
  // The first five counts always appear, even at zero. The waiting and not-tried counts appear
  // only when above zero.
  if (outcome.waiting > 0) summary += ", " + Count(outcome.waiting, "waiting");
  if (outcome.saves.notTried > 0) summary += ", " + Count(outcome.saves.notTried, "not tried");
  return summary;
}

}  // namespace velbrook
