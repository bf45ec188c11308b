#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velbrook {

enum class CommandName { kNone, kList, kSave };

// What the arguments ask for. Options may stand before, between or after the arguments; "--" ends
// the options, so that everything after it is an argument.
struct CommandLine {
  CommandName command = CommandName::kNone;
  std::string playlistId;  // digits only
  std::string folder;      // save: where the songs go; empty for the current folder
  bool help = false;
  bool version = false;
  bool quiet = false;
  // Settings given as options ("playlist-host", "resolver-host"), in the order given, unchecked.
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
