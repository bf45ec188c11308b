#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/item_selection.h"

namespace velbrook {

enum class CommandName { kNone, kList, kSave, kSync };

// What the arguments ask for. Options may stand before, between or after the arguments; "--" ends
// the options, so that everything after it is an argument.
struct CommandLine {
  CommandName command = CommandName::kNone;
  std::string playlistId;  // digits only
  std::string folder;      // save, sync: where the songs go; empty for the current folder
  bool help = false;
  bool version = false;
  bool quiet = false;
  bool json = false;                     // list: a JSON array instead of "id<TAB>line" lines
  bool dryRun = false;                   // sync: print the plan and change nothing
  std::optional<std::string> itemsText;  // --items as given
  std::optional<ItemSelection> items;    // the positions that --items selects; nullopt for all
  // Settings given as options ("playlist-host", "resolver-host", "jobs", "retries", "output", and
  // "tags", "m3u" and "lyrics" as "true" or "false", or "lyrics" as an address), in the order
  // given, unchecked.
  std::vector<std::pair<std::string, std::string>> settings;
};

struct ParsedCommandLine {
  CommandLine commandLine;
  std::string error;  // empty when the arguments make sense
};

// Parses the arguments that follow the program name.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text, ending in a line feed.
std::string UsageText();

}  // namespace velbrook
