#include "cli/run_command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/code_page.h"
#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/progress_report.h"
#include "cli/song_listing_json.h"
#include "cli/sync_report.h"
#include "cli/terminal.h"
#include "cli/terminal_text.h"
#include "cli/terminal_window.h"
#include "commands/fetch_song_list.h"
#include "commands/listed_songs.h"
#include "commands/playlist_file.h"
#include "commands/resolver_watch.h"
#include "commands/run_songs.h"
#include "commands/run_sync.h"
#include "commands/saved_song_recorder.h"
#include "commands/song_id.h"

namespace velbrook {
namespace {

constexpr char kCurrentFolder[] = ".";

void Say(const std::string& message) { (void)std::fputs(("velbrook: " + message + "\n").c_str(), stderr); }

void WriteError(const std::string& text) {
  (void)std::fputs(text.c_str(), stderr);
  (void)std::fflush(stderr);
}

// The settings: the build's, then the file's, then the options'. Gives the exit status of a failure.
std::optional<int> ResolveSettings(const CommandLine& line, const ProgramSettings& builtIn,
                                   const EnvironmentReader& getEnvironment, ProgramSettings& settings) {
  // The options are checked first, so that a bad option is a bad command line whatever the file holds.
  const auto given = [&line](const std::string& key) {
    return std::any_of(line.settings.begin(), line.settings.end(),
                       [&key](const auto& set) { return set.first == key; });
  };
  if (given("resolver") && given("resolver-host")) {
    Say(std::string("--resolver, --resolver-host: ") + kBothResolverKeys);
    WriteError(UsageText());
    return kExitUsage;
  }
  ProgramSettings scratch = builtIn;
  for (const auto& [key, value] : line.settings) {
    if (const std::optional<std::string> wrong = ApplySetting(key, value, scratch)) {
      Say("--" + key + ": " + *wrong);
      WriteError(UsageText());
      return kExitUsage;
    }
  }
  SettingsFileResult file = ReadSettingsFile(SettingsFilePath(getEnvironment), builtIn);
  if (!file.error.empty()) {
    Say(file.error);
    return kExitNoList;
  }
  settings = std::move(file.settings);
  for (const auto& [key, value] : line.settings) (void)ApplySetting(key, value, settings);  // checked above
  return std::nullopt;
}

// Why a fetch listed no song, for the user.
std::string EmptyListReason(const FetchResult& result, const Text& playlistHost) {
  switch (result.failure) {
    case FetchFailure::kPageNotFetched:
      if (result.httpStatus != 0) {
        return "the playlist page could not be fetched: " + playlistHost + " answered HTTP " +
               std::to_string(result.httpStatus);
      }
      return "the playlist page could not be fetched: no answer from " + playlistHost +
             " (it cannot be reached, or the page passed its size or time limit)";
    case FetchFailure::kNoSongArray:
      return "the playlist page holds no song list";
    case FetchFailure::kTooManySongs:
      return "the playlist page lists more than " + std::to_string(kMaxListedSongs) + " songs";
    case FetchFailure::kArrayNotEvaluable:
      return "the playlist page's song list is cut off or malformed";
    case FetchFailure::kOutOfMemory:
      return "memory ran out while reading the playlist";
    case FetchFailure::kNone:
      break;
  }
  return "the playlist holds no songs";
}

// Fetches the list into `window`; false (with the reason on stderr) when it holds no song.
bool FetchList(TerminalWindow& window, const ProgramSettings& settings, SongRecords* records = nullptr) {
  EndAtOnceOnInterrupt(true);
  const FetchResult result = FetchSongList(window, settings.playlistHost, records);
  EndAtOnceOnInterrupt(false);
  if (result.listed > 0) return true;
  Say(EmptyListReason(result, settings.playlistHost));
  return false;
}

// The name template of save and sync: the one set, else the one that gives the list lines' names.
const NameTemplate& ChosenTemplate(const ProgramSettings& settings) {
  static const NameTemplate lineNames = *ParseNameTemplate(kDefaultNameTemplate).nameTemplate;
  return settings.output ? *settings.output : lineNames;
}

// Whether the list item `index` is among the items asked for.
bool Selected(const CommandLine& line, int index) { return !line.items || line.items->Contains(index + 1); }

// The list indices that --items selects, in list order; nullopt for every item.
std::optional<std::vector<int>> SelectedItems(const CommandLine& line, int count) {
  if (!line.items) return std::nullopt;
  std::vector<int> items;
  for (int i = 0; i < count; ++i) {
    if (Selected(line, i)) items.push_back(i);
  }
  return items;
}

int List(const CommandLine& line, const ProgramSettings& settings) {
  TerminalWindow window(line.playlistId, {});
  SongRecords records;
  if (!FetchList(window, settings, line.json ? &records : nullptr)) return kExitNoList;
  if (line.json) {
    const std::vector<ListedSong> listed = ListedSongsOf(window, records, ChosenTemplate(settings));
    std::vector<SongRecord> songs;
    std::vector<Text> lines;
    std::vector<Text> files;
    for (int i = 0; i < window.ListCount() && static_cast<std::size_t>(i) < records.songs.size(); ++i) {
      if (!Selected(line, i)) continue;
      songs.push_back(records.songs[static_cast<std::size_t>(i)]);
      lines.push_back(window.ListItemText(i));
      files.push_back(listed[static_cast<std::size_t>(i)].file);
    }
    const std::string listing = SongListingJson(songs, lines, files);
    (void)std::fwrite(listing.data(), 1, listing.size(), stdout);
  }
  for (int i = 0; i < window.ListCount() && !line.json; ++i) {
    if (!Selected(line, i)) continue;
    // An id that no whole number within 64 bits holds has no digits to show: `save` fails its song.
    const std::int64_t id = window.ListItemValue(i);
    const std::string row = (id == kUnusableSongId ? std::string() : std::to_string(id)) + "\t" +
                            PrintableLine(window.ListItemText(i)) + "\n";
    (void)std::fwrite(row.data(), 1, row.size(), stdout);
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    Say(std::string("cannot write the list: ") + std::strerror(errno));
    return kExitNoList;
  }
  return Interrupted() ? kExitInterrupted : kExitOk;
}

// Why the run ended before its list did, and what to change, for the user.
std::string EarlyEndReason(EarlyEnd end, const SongResolver& resolver, int notTried) {
  std::string why;
  switch (end) {
    case EarlyEnd::kUnknownHost:
      why = "the resolver's host name does not resolve";
      break;
    case EarlyEnd::kRefused:
      why = "the resolver's address cannot be requested";
      break;
    default:
      why = "the first " + std::to_string(ResolverWatch::kUnreachableSongs) +
            " songs could not reach the resolver";
      break;
  }
  return "the run ended early: " + why + " (resolver " + resolver.urlTemplate.Pattern() + "); " +
         std::to_string(notTried) +
         " songs not tried. Set another resolver (resolver = URL or resolver-host = "
         "HOST in velbrook.conf, or --resolver URL)";
}

bool CannotSaveInto(const std::string& folder, const std::error_code& error) {
  Say("cannot save into \"" + folder + "\": " + (error ? error.message() : "it is not a folder"));
  return false;
}

// Whether the folder is there or can be made: nothing stands at its path but a folder. A path that
// stands for something else stays as it is.
bool FolderUsable(const std::string& folder) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(folder, error);
  if (!std::filesystem::exists(status)) return true;  // made after the fetch, or refused then
  return std::filesystem::is_directory(folder, error) || CannotSaveInto(folder, error);
}

// Makes the folder, with its parents, when it is missing; false (with the reason on stderr) when
// there is no folder to save into.
bool MakeFolder(const std::string& folder) {
  std::error_code error;
  (void)std::filesystem::create_directories(folder, error);  // the check below says how it went
  return std::filesystem::is_directory(folder, error) || CannotSaveInto(folder, error);
}

// Where save and sync put the songs, checked before the list is fetched.
struct Destination {
  std::string folder;  // as given, UTF-8
  Text text;
};

std::optional<Destination> DestinationOf(const CommandLine& line) {
  Destination destination{line.folder.empty() ? kCurrentFolder : line.folder, {}};
  if (!FolderUsable(destination.folder)) return std::nullopt;
  bool utf8 = false;
  destination.text = Utf8ToText(destination.folder, &utf8);
  if (!utf8) {
    Say("cannot save into \"" + destination.folder + "\": its name is not UTF-8");
    return std::nullopt;
  }
  return destination;
}

ProgressReport MakeReport(const CommandLine& line, const ProgramSettings& settings) {
  return ProgressReport(WriteError,
                        ReportStyle{StandardErrorIsTerminal(), line.quiet,
                                    StandardErrorColumns().value_or(ReportStyle{}.columns), settings.jobs},
                        Interrupted);
}

RunSongsOptions RunOptionsOf(const ProgramSettings& settings) {
  RunSongsOptions options;
  options.jobs = settings.jobs;
  options.retries = settings.retries;
  return options;
}

// The exit status of a run that was not interrupted and did not end early.
int StatusOfRun(int failed, bool playlistFileFailed, const std::string& folder, const CommandLine& line) {
  if (playlistFileFailed) {
    Say("cannot write the playlist file " + line.playlistId + kPlaylistFileExtension + " into \"" + folder +
        "\"");
  }
  return failed > 0 || playlistFileFailed ? kExitSomeFailed : kExitOk;
}

// What `save` records in a folder that has a record: each song saved, as it ends.
class SaveRecording {
 public:
  SaveRecording(std::unique_ptr<SavedSongRecorder> recorder, std::vector<ListedSong> listed)
      : recorder_(std::move(recorder)), listed_(std::move(listed)) {}

  void SongEnded(int index, const Text& file, const SongResult& result) {
    if (result.kind != SongResult::Kind::kSaved || static_cast<std::size_t>(index) >= listed_.size()) return;
    ListedSong song = listed_[static_cast<std::size_t>(index)];
    song.file = file;
    std::string error = recorder_->Saved(song);
    const std::lock_guard lock(mutex_);
    if (!error.empty() && error_.empty()) error_ = std::move(error);
  }
  // Writes the songs whose record was held back; called once the run has ended, however it ended.
  void Finish() {
    std::string error = recorder_->Flush();
    const std::lock_guard lock(mutex_);
    if (!error.empty() && error_.empty()) error_ = std::move(error);
  }
  std::string Error() {
    const std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  std::unique_ptr<SavedSongRecorder> recorder_;
  const std::vector<ListedSong> listed_;
  std::mutex mutex_;
  std::string error_;  // the first write that failed
};

int Save(const CommandLine& line, const ProgramSettings& settings) {
  const std::optional<Destination> destination = DestinationOf(line);
  if (!destination) return kExitNoList;
  const std::string& folder = destination->folder;
  TerminalWindow window(line.playlistId, destination->text);
  SongRecords records;
  const bool recorded = SavedSongRecorder::FolderHasRecord(destination->text);
  const bool needRecords = settings.tags || settings.m3u || settings.lyrics || settings.output || recorded;
  if (!FetchList(window, settings, needRecords ? &records : nullptr)) return kExitNoList;
  // Made once there are songs to save into it, as download tools do.
  if (!MakeFolder(folder)) return kExitNoList;
  std::vector<ListedSong> listed;
  if (needRecords) listed = ListedSongsOf(window, records, ChosenTemplate(settings));
  std::unique_ptr<SaveRecording> recording;
  if (recorded) {
    std::string error;
    std::unique_ptr<SavedSongRecorder> recorder =
        SavedSongRecorder::Open(destination->text, line.playlistId, &error);
    if (!recorder) {
      Say("cannot save into \"" + folder + "\": " + error);
      return kExitNoList;
    }
    recording = std::make_unique<SaveRecording>(std::move(recorder), listed);
  }

  ProgressReport report = MakeReport(line, settings);
  RunSongsOptions options = RunOptionsOf(settings);
  options.items = SelectedItems(line, window.ListCount());
  if (options.items) report.SetSongs(static_cast<int>(options.items->size()));
  if (settings.output) {
    options.fileName = [&listed](int index) { return listed[static_cast<std::size_t>(index)].file; };
  }
  if (recording) {
    options.songEnded = [&recording](int index, const Text& file, const SongResult& result) {
      recording->SongEnded(index, file, result);
    };
  }
  const SongResolver resolver = ChosenResolver(settings);
  const LyricsSource lyrics{settings.playlistHost, settings.lyricsUrl};
  const RunSummary summary = RunSongs(window, resolver, options, report,
                                      RunExtras{settings.tags, settings.m3u, needRecords ? &records : nullptr,
                                                settings.lyrics ? &lyrics : nullptr});
  if (recording) recording->Finish();
  report.Finish(options.items ? static_cast<int>(options.items->size()) : window.ListCount(), Interrupted(),
                summary.notTried);
  if (Interrupted()) return kExitInterrupted;
  // A resolver that cannot work is the setting's fault, like a bad settings file.
  if (summary.earlyEnd != EarlyEnd::kNone) {
    Say(EarlyEndReason(summary.earlyEnd, resolver, summary.notTried));
    return kExitNoList;
  }
  if (recording && !recording->Error().empty()) {
    Say("cannot write the folder's record " + std::string(kRecordFile) + ": " + recording->Error());
    return kExitNoList;
  }
  return StatusOfRun(report.Failed(), summary.playlistFileFailed, folder, line);
}

// Prints the line of a step of a sync as its kind asks: failures and waits always, changes unless
// quiet, kept songs only where each song gets a line.
void PrintStep(const SyncStepEnd& step, const CommandLine& line) {
  const std::string text = StepLine(step);
  if (text.empty()) return;
  const SyncStep kind = step.action.step;
  const bool always = !step.error.empty() || !step.tagError.empty() || kind == SyncStep::kWait;
  const bool change = kind == SyncStep::kRename || kind == SyncStep::kMove || kind == SyncStep::kRelease;
  if (always || (!line.quiet && (change || !StandardErrorIsTerminal()))) WriteError(text + "\n");
}

int DryRun(const SyncRequest& request) {
  const SyncOutcome outcome = PlanFolderSync(request);
  if (outcome.stop != SyncStop::kNone) {
    Say(outcome.error);
    return kExitNoList;
  }
  const std::string lines = PlanLines(outcome.plan);
  (void)std::fwrite(lines.data(), 1, lines.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    Say(std::string("cannot write the plan: ") + std::strerror(errno));
    return kExitNoList;
  }
  return kExitOk;
}

int Sync(const CommandLine& line, const ProgramSettings& settings) {
  const std::optional<Destination> destination = DestinationOf(line);
  if (!destination) return kExitNoList;
  TerminalWindow window(line.playlistId, destination->text);
  SongRecords records;
  if (!FetchList(window, settings, &records)) return kExitNoList;
  SyncRequest request{destination->text,
                      line.playlistId,
                      ListedSongsOf(window, records, ChosenTemplate(settings)),
                      line.items ? &*line.items : nullptr,
                      {}};
  if (line.dryRun) return DryRun(request);
  if (!MakeFolder(destination->folder)) return kExitNoList;

  ProgressReport report = MakeReport(line, settings);
  request.savesStarting = [&report](int songs) { report.SetSongs(songs); };
  const SongResolver resolver = ChosenResolver(settings);
  const LyricsSource lyrics{settings.playlistHost, settings.lyricsUrl};
  const SyncOutcome outcome =
      RunSync(window, resolver, RunOptionsOf(settings), report,
              RunExtras{settings.tags, settings.m3u, &records, settings.lyrics ? &lyrics : nullptr}, request,
              [&line](const SyncStepEnd& step) { PrintStep(step, line); });
  if (outcome.stop == SyncStop::kLocked || outcome.stop == SyncStop::kRecordUnusable) {
    Say("cannot sync into \"" + destination->folder + "\": " + outcome.error);
    return kExitNoList;
  }
  report.WriteSummary((Interrupted() ? "interrupted: " : "") + SyncSummary(outcome, report.Failed()));
  if (outcome.stop == SyncStop::kRecordNotWritten) Say(outcome.error);
  if (Interrupted()) return kExitInterrupted;
  if (outcome.saves.earlyEnd != EarlyEnd::kNone) {
    Say(EarlyEndReason(outcome.saves.earlyEnd, resolver, outcome.saves.notTried));
    return kExitNoList;
  }
  if (outcome.stop != SyncStop::kNone) return kExitNoList;
  return StatusOfRun(report.Failed() + outcome.failedSteps, outcome.playlistFileFailed, destination->folder,
                     line);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const ProgramSettings& builtIn,
                   const EnvironmentReader& getEnvironment) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (!parsed.error.empty()) {
    Say(parsed.error);
    WriteError(UsageText());
    return kExitUsage;
  }
  const CommandLine& line = parsed.commandLine;
  if (line.help) {
    (void)std::fputs(UsageText().c_str(), stdout);
    return kExitOk;
  }
  if (line.version) {
    (void)std::fputs("velbrook " VELBROOK_VERSION "\n", stdout);
    return kExitOk;
  }
  ProgramSettings settings;
  if (const std::optional<int> failed = ResolveSettings(line, builtIn, getEnvironment, settings))
    return *failed;
  if (!CatchInterrupt()) Say("Ctrl-C cannot be caught: it ends the program at once");
  switch (line.command) {
    case CommandName::kList:
      return List(line, settings);
    case CommandName::kSync:
      return Sync(line, settings);
    default:
      return Save(line, settings);
  }
}

}  // namespace velbrook
