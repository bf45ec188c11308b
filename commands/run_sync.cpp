/*
 * Carries out a folder sync. It takes the folder's record lock, reads the record, plans against
 * the listed songs and the folder's entries, then carries out the plan's actions batch by batch. A
 * batch is a run of adjacent actions with the same batch value. Before each batch the record is
 * written as RecordBeforeAction leaves it, and after a batch that is not a save it is written as
 * RecordAfterAction leaves it for the steps that succeeded. Save batches go through RunSongs,
 * whose workers share written_, the counts and recordFailed_ under mutex_. PlanFolderSync gives
 * the same plan without the lock and without changing anything.
 */
#include "commands/run_sync.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "base/local_file.h"
#include "commands/album_pictures.h"
#include "commands/folder_entries.h"
#include "commands/folder_record_lock.h"
#include "commands/playlist_file.h"
#include "commands/retag_song.h"
#include "commands/sync_moves.h"

namespace velbrook {
namespace {

constexpr char kSeparator = '/';

SyncInput InputOf(const SyncRequest& request) {
  return SyncInput{request.playlistId, request.songs, request.items};
}

// Gives the message of a kRecordUnusable stop for each unusable status, and an empty string for
// kOk; both callers check that the status is not kOk before calling.
std::string RecordProblem(const RecordRead& read) {
  const std::string record = std::string("the folder's record ") + kRecordFile;
  switch (read.status) {
    case RecordStatus::kDamaged:
      return record + " is damaged (" + read.error +
             "); it is left as it is: move it away to start a new one";
    case RecordStatus::kUnknownVersion:
      return record + " was written by another version of velbrook (" + read.error + "); it is left as it is";
    case RecordStatus::kUnreadable:
      return record + " cannot be read: " + read.error;
    case RecordStatus::kOk:
      break;
  }
  return {};
}

// The path must begin with kParkingFolder followed by the separator, so a file whose name only
// starts with the folder's name does not count; Count uses this to leave renames into that folder
// out of the renamed figure.
bool IsParking(const Text& path) { return path.starts_with(Text(kParkingFolder) + kSeparator); }

// Forwards a run's calls to the caller's observer, and stops the run also once the record cannot be
// written, since a song saved then could not be found by the next sync.
class SaveObserver : public RunObserver {
 public:
  // Holds references to the Sync's flag and mutex, so it must not outlive that Sync; it only reads
  // the flag, which Sync::Write sets.
  SaveObserver(RunObserver& observer, const bool& recordFailed, std::mutex& mutex)
      : observer_(observer), recordFailed_(recordFailed), mutex_(mutex) {}
  void SongStarted(int index, int count, const Text& line) override {
    observer_.SongStarted(index, count, line);
  }
  void SongProgress(int index, std::int32_t total, std::int32_t done) override {
    observer_.SongProgress(index, total, done);
  }
  void SongEnded(int index, const SongResult& result) override { observer_.SongEnded(index, result); }
  // The flag is read under the mutex because a save worker's songEnded call can set it through
  // Write while the run is going; only when it is clear is the caller's observer asked.
  bool ShouldStop() override {
    {
      const std::lock_guard lock(mutex_);
      if (recordFailed_) return true;
    }
    return observer_.ShouldStop();
  }

 private:
  RunObserver& observer_;
  const bool& recordFailed_;
  std::mutex& mutex_;
};

class Sync {
 public:
  Sync(WindowOperations& window, const SongResolver& resolver, RunSongsOptions options, RunObserver& observer,
       const RunExtras& extras, const SyncRequest& request, const SyncStepListener& stepEnded)
      : window_(window),
        resolver_(resolver),
        options_(std::move(options)),
        observer_(observer),
        extras_(extras),
        request_(request),
        stepEnded_(stepEnded) {}

  // Go is meant to be called once: both return paths move outcome_ out. The lock lives until Go
  // returns, so the whole plan is carried out under it.
  SyncOutcome Go() {
    std::string error;
    const std::unique_ptr<FolderRecordLock> lock = FolderRecordLock::Take(request_.folder, &error);
    if (!lock) return Stopped(SyncStop::kLocked, "cannot use the folder's record: " + error);
    RecordRead read = ReadFolderRecord(request_.folder);
    if (read.status != RecordStatus::kOk) return Stopped(SyncStop::kRecordUnusable, RecordProblem(read));
    // Starting written_ from the record on disk lets Write skip a batch whose record does not
    // differ from it.
    written_ = read.record;
    outcome_.plan = PlanSync(read.record, InputOf(request_), LocalFolderEntries(request_.folder));
    const std::vector<SyncAction>& actions = outcome_.plan.actions;
    // A record write that fails sets outcome_.stop, which ends this loop before the next batch;
    // the observer is also asked before each batch.
    for (std::size_t begin = 0; begin < actions.size() && outcome_.stop == SyncStop::kNone;) {
      if (observer_.ShouldStop()) break;
      std::size_t end = begin;
      while (end < actions.size() && actions[end].batch == actions[begin].batch) ++end;
      CarryOutBatch(begin, end);
      begin = end;
    }
    // This is a fresh ShouldStop call, so it also reports a stop that the observer asks for after
    // the last batch has run.
    outcome_.interrupted = observer_.ShouldStop();
    // The playlist file is written after a stop as well, from written_, so it names only files the
    // record holds and that exist.
    if (extras_.playlistFile && !WritePlaylist()) outcome_.playlistFileFailed = true;
    return std::move(outcome_);
  }

 private:
  // Used only before any step is taken, so steps and counts in the outcome are empty.
  SyncOutcome Stopped(SyncStop stop, std::string error) {
    outcome_.stop = stop;
    outcome_.error = std::move(error);
    return std::move(outcome_);
  }

  // Writes the record when it differs from the one on disk; false, with the sync stopped, when it
  // cannot be written. The caller holds mutex_ or is the only thread.
  bool Write(const FolderRecord& record) {
    if (record == written_) return true;
    const std::string error = WriteFolderRecord(request_.folder, record);
    if (!error.empty()) {
      outcome_.stop = SyncStop::kRecordNotWritten;
      outcome_.error = "cannot write the folder's record " + std::string(kRecordFile) + ": " + error;
      // The flag makes SaveObserver end a running save and makes Unrecord write nothing more; the
      // stop ends Go's loop.
      recordFailed_ = true;
      return false;
    }
    written_ = record;
    return true;
  }

  void CarryOutBatch(std::size_t begin, std::size_t end) {
    const std::vector<SyncAction>& actions = outcome_.plan.actions;
    // The record as it was before this batch is kept so that Unrecord can tell which songs the
    // batch itself brought in.
    const FolderRecord previous = written_;
    FolderRecord before = written_;
    // Every action of the batch is folded into the record before any file is touched, so the
    // record already names each action's outcome.
    for (std::size_t i = begin; i < end; ++i) before = RecordBeforeAction(std::move(before), actions[i]);
    // When this write fails, no action of the batch is carried out.
    if (!Write(before)) return;
    if (actions[begin].step == SyncStep::kSave) {
      SaveBatch(begin, end, previous);
      return;
    }
    // Only steps that succeed fold their after-state into the record; a failed step keeps what
    // RecordBeforeAction gave it.
    FolderRecord after = before;
    for (std::size_t i = begin; i < end; ++i) {
      // A stop leaves the rest of the batch as the record before it names it, which the next plan reads.
      if (observer_.ShouldStop()) break;
      SyncStepEnd step = CarryOut(actions[i]);
      if (step.error.empty()) after = RecordAfterAction(std::move(after), actions[i]);
      Count(step);
      if (stepEnded_) stepEnded_(step);
      outcome_.steps.push_back(std::move(step));
    }
    (void)Write(after);  // a failure stops the sync, which the outcome tells
  }

  SyncStepEnd CarryOut(const SyncAction& action) {
    SyncStepEnd step{action, CarryOutSyncMove(request_.folder, action), {}};
    // A tag is rewritten only with tags on, for a changed keep or rename whose move succeeded. A
    // keep rewrites the file where it stays (from), a rename the file under its new name (to).
    const bool retag = extras_.tags && action.changed && step.error.empty() &&
                       (action.step == SyncStep::kKeep || action.step == SyncStep::kRename);
    if (retag)
      step.tagError = Retag(action.step == SyncStep::kKeep ? action.from : action.to, action.position);
    return step;
  }

  std::string Retag(const Text& file, int position) {
    const SongRecords* records = extras_.records;
    // Positions are 1-based. Position 0 or below is rejected by the second test before `at` is
    // used. Without records, or for a position past them, the result is empty, so no tag is
    // rewritten and no failure is counted.
    const auto at = static_cast<std::size_t>(position - 1);
    if (records == nullptr || position < 1 || at >= records->songs.size()) return {};
    const SongRecord& record = records->songs[at];
    SongTag tag{record.title, record.artists, record.album, record.track,
                pictures_.Picture(record.pictureUrl)};
    return RetagSong(request_.folder + kSeparator + file, tag);
  }

  void Count(const SyncStepEnd& step) {
    const SyncAction& action = step.action;
    // A step with both a move error and a tag error counts as one failure. A step whose tag alone
    // failed is still counted under its kind below.
    if (!step.error.empty() || !step.tagError.empty()) ++outcome_.failedSteps;
    if (!step.error.empty()) return;
    switch (action.step) {
      case SyncStep::kRename:
        if (!IsParking(action.to)) ++outcome_.renamed;
        break;
      case SyncStep::kMove:
        ++outcome_.moved;
        break;
      case SyncStep::kKeep:
        ++outcome_.kept;
        break;
      case SyncStep::kRelease:
        // A release counts as kept only when it has a source file; one without a source counts
        // nothing.
        if (!action.from.empty()) ++outcome_.kept;
        break;
      case SyncStep::kWait:
        ++outcome_.waiting;
        break;
      case SyncStep::kSave:
        break;
    }
  }

  // The saves, through the command line's run. Each is recorded already; one that ends without its file
  // leaves the record as it was before the batch, so that no later file of that name is taken for it.
  void SaveBatch(std::size_t begin, std::size_t end, const FolderRecord& previous) {
    // Keys are zero-based item indexes (position - 1), the same values handed to RunSongs as
    // items, so the callbacks can map a run's index back to its action.
    std::map<int, const SyncAction*> byIndex;
    std::vector<int> items;
    for (std::size_t i = begin; i < end; ++i) {
      const SyncAction& action = outcome_.plan.actions[i];
      items.push_back(action.position - 1);
      byIndex[action.position - 1] = &action;
    }
    std::set<int> ended;
    // The caller's items, fileName and songEnded are replaced for this run. The lambdas capture
    // locals by reference, which stay valid because RunSongs returns before this function does.
    options_.items = items;
    options_.fileName = [&byIndex](int index) {
      const auto found = byIndex.find(index);
      return found == byIndex.end() ? Text() : found->second->to;
    };
    // Called on the save workers, so all shared state is touched under mutex_. A saved song only
    // adds to the count; any other result takes the song back out of the record.
    options_.songEnded = [this, &byIndex, &ended, &previous](int index, const Text&,
                                                             const SongResult& result) {
      const std::lock_guard lock(mutex_);
      ended.insert(index);
      if (result.kind == SongResult::Kind::kSaved) {
        ++outcome_.saved;
        return;
      }
      if (const auto found = byIndex.find(index); found != byIndex.end()) Unrecord(*found->second, previous);
    };
    RunExtras extras = extras_;
    extras.playlistFile = false;  // the sync's own, from the record
    SaveObserver observer(observer_, recordFailed_, mutex_);
    // The listener hears the batch's song count before the run starts.
    if (request_.savesStarting) request_.savesStarting(static_cast<int>(items.size()));
    // The summary is assigned, not added to, so after several save batches it holds the last one's
    // run.
    outcome_.saves = RunSongs(window_, resolver_, options_, observer, extras);
    const std::lock_guard lock(mutex_);
    // An index that never reached songEnded, such as one the run did not reach after a stop, is
    // taken back out of the record too.
    for (const auto& [index, action] : byIndex) {
      if (ended.count(index) == 0) Unrecord(*action, previous);
    }
  }

  // Takes a song that was not saved back out of the record when the batch brought it in. A recorded
  // song whose file had gone keeps its new name, which no file has.
  void Unrecord(const SyncAction& action, const FolderRecord& previous) {
    // Only a song with an id, absent from the record before the batch, is removed, and nothing is
    // written once a record write has failed. The caller holds mutex_.
    if (action.song.id.empty() || previous.Find(action.song.id) != nullptr || recordFailed_) return;
    FolderRecord record = written_;
    // The song is removed from a copy of written_, so entries that other songs of the same batch
    // added stay in the record.
    record.Remove(action.song.id);
    (void)Write(record);  // a failure stops the sync, which the outcome tells
  }

  bool WritePlaylist() {
    std::vector<PlaylistEntry> entries;
    const SongRecords* records = extras_.records;
    for (const ListedSong& song : request_.songs) {
      // One entry per listed song, in list order, for a song with an id whose recorded file exists
      // in the folder now.
      const RecordedSong* recorded = song.id.empty() ? nullptr : written_.Find(song.id);
      if (recorded == nullptr || recorded->file.empty() ||
          !PathExists(request_.folder + kSeparator + recorded->file))
        continue;
      // Position 0 wraps to the largest size_t, which fails the bound test below, so that entry
      // gets -1 as its duration.
      const auto at = static_cast<std::size_t>(song.position - 1);
      const bool known = records != nullptr && at < records->songs.size();
      entries.push_back(
          PlaylistEntry{known ? records->songs[at].durationSeconds : -1, song.line, recorded->file});
    }
    return WritePlaylistFile(request_.folder, request_.playlistId, entries);
  }

  WindowOperations& window_;
  const SongResolver& resolver_;
  RunSongsOptions options_;
  RunObserver& observer_;
  const RunExtras& extras_;
  const SyncRequest& request_;
  const SyncStepListener& stepEnded_;
  AlbumPictures pictures_;

  std::mutex mutex_;      // what the saves' workers share: the record and the counts
  FolderRecord written_;  // the record as the disk has it
  // Set once a record write fails and never cleared; SaveObserver and Unrecord read it.
  bool recordFailed_ = false;
  SyncOutcome outcome_;
};

}  // namespace

SyncOutcome PlanFolderSync(const SyncRequest& request) {
  SyncOutcome outcome;
  // The record is read without the folder's lock, so a sync running at the same time may change it
  // right after.
  const RecordRead read = ReadFolderRecord(request.folder);
  if (read.status != RecordStatus::kOk) {
    outcome.stop = SyncStop::kRecordUnusable;
    outcome.error = RecordProblem(read);
    return outcome;
  }
  outcome.plan = PlanSync(read.record, InputOf(request), LocalFolderEntries(request.folder));
  return outcome;
}

SyncOutcome RunSync(WindowOperations& window, const SongResolver& resolver, RunSongsOptions options,
                    RunObserver& observer, const RunExtras& extras, const SyncRequest& request,
                    const SyncStepListener& stepEnded) {
  // The temporary Sync holds references to the caller's arguments only for this call.
  return Sync(window, resolver, std::move(options), observer, extras, request, stepEnded).Go();
}

}  // namespace velbrook
