#include "cli/run_command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/code_page.h"
#include "cli/command_line.h"
#include "cli/interrupt.h"
#include "cli/progress_report.h"
#include "cli/song_listing_json.h"
#include "cli/terminal.h"
#include "cli/terminal_text.h"
#include "cli/terminal_window.h"
#include "commands/fetch_song_list.h"
#include "commands/playlist_file.h"
#include "commands/resolver_watch.h"
#include "commands/run_songs.h"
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

int List(const CommandLine& line, const ProgramSettings& settings) {
  TerminalWindow window(line.playlistId, {});
  SongRecords records;
  if (!FetchList(window, settings, line.json ? &records : nullptr)) return kExitNoList;
  if (line.json) {
    std::vector<Text> lines;
    for (int i = 0; i < window.ListCount(); ++i) lines.push_back(window.ListItemText(i));
    const std::string listing = SongListingJson(records.songs, lines);
    (void)std::fwrite(listing.data(), 1, listing.size(), stdout);
  }
  for (int i = 0; i < window.ListCount() && !line.json; ++i) {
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

int Save(const CommandLine& line, const ProgramSettings& settings) {
  const std::string folder = line.folder.empty() ? kCurrentFolder : line.folder;
  if (!FolderUsable(folder)) return kExitNoList;
  bool utf8 = false;
  const Text folderText = Utf8ToText(folder, &utf8);
  if (!utf8) {
    Say("cannot save into \"" + folder + "\": its name is not UTF-8");
    return kExitNoList;
  }

  TerminalWindow window(line.playlistId, folderText);
  SongRecords records;
  const bool needRecords = settings.tags || settings.m3u;
  if (!FetchList(window, settings, needRecords ? &records : nullptr)) return kExitNoList;
  // Made once there are songs to save into it, as download tools do.
  if (!MakeFolder(folder)) return kExitNoList;

  const bool terminal = StandardErrorIsTerminal();
  ProgressReport report(WriteError,
                        ReportStyle{terminal, line.quiet,
                                    StandardErrorColumns().value_or(ReportStyle{}.columns), settings.jobs},
                        Interrupted);
  RunSongsOptions options;
  options.jobs = settings.jobs;
  options.retries = settings.retries;
  const SongResolver resolver = ChosenResolver(settings);
  const RunSummary summary =
      RunSongs(window, resolver, options, report,
               RunExtras{settings.tags, settings.m3u, needRecords ? &records : nullptr});
  report.Finish(window.ListCount(), Interrupted(), summary.notTried);
  if (summary.playlistFileFailed) {
    Say("cannot write the playlist file " + line.playlistId + kPlaylistFileExtension + " into \"" + folder +
        "\"");
  }
  if (Interrupted()) return kExitInterrupted;
  // A resolver that cannot work is the setting's fault, like a bad settings file.
  if (summary.earlyEnd != EarlyEnd::kNone) {
    Say(EarlyEndReason(summary.earlyEnd, resolver, summary.notTried));
    return kExitNoList;
  }
  return report.Failed() > 0 || summary.playlistFileFailed ? kExitSomeFailed : kExitOk;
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
  return line.command == CommandName::kList ? List(line, settings) : Save(line, settings);
}

}  // namespace velbrook
