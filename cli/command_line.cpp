#include "cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace velbrook {
namespace {

constexpr std::size_t kMaxPlaylistIdDigits = 19;  // the signed 64-bit range

struct OptionSpec {
  const char* longName;
  char shortName;       // 0 when there is none
  const char* setting;  // the setting that the option's value sets; null for a flag
  bool CommandLine::*flag;
};

// clang-format off
constexpr OptionSpec kOptions[] = {
    {"help",          'h', nullptr,         &CommandLine::help},
    {"version",       0,   nullptr,         &CommandLine::version},
    {"quiet",         'q', nullptr,         &CommandLine::quiet},
    {"playlist-host", 0,   "playlist-host", nullptr},
    {"resolver-host", 0,   "resolver-host", nullptr},
};
// clang-format on

const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.longName) return &option;
  }
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : kOptions) {
    if (option.shortName != 0 && option.shortName == name) return &option;
  }
  return nullptr;
}

bool IsPlaylistId(const std::string& text) {
  if (text.empty() || text.size() > kMaxPlaylistIdDigits) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  errno = 0;
  (void)std::strtoll(text.c_str(), nullptr, 10);
  return errno != ERANGE;
}

// Takes the options out of `arguments` into `parsed` and gives the arguments that remain, in order.
std::vector<std::string> TakeOptions(const std::vector<std::string>& arguments, ParsedCommandLine& parsed) {
  std::vector<std::string> positional;
  CommandLine& line = parsed.commandLine;
  for (std::size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      positional.insert(positional.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        arguments.end());
      break;
    }
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      const std::string name =
          argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionSpec* option = FindLong(name);
      if (option == nullptr) {
        parsed.error = "unknown option --" + name;
      } else if (option->setting == nullptr) {
        if (equals != std::string::npos) parsed.error = "--" + name + " takes no value";
        line.*(option->flag) = true;
      } else if (equals != std::string::npos) {
        line.settings.emplace_back(option->setting, argument.substr(equals + 1));
      } else if (i + 1 < arguments.size()) {
        line.settings.emplace_back(option->setting, arguments[++i]);
      } else {
        parsed.error = "--" + name + " needs a value";
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A cluster of one-letter flags, such as -qh.
      for (const char letter : std::string_view(argument).substr(1)) {
        const OptionSpec* option = FindShort(letter);
        if (option == nullptr) {
          parsed.error = std::string("unknown option -") + letter;
          break;
        }
        line.*(option->flag) = true;
      }
    } else {
      positional.push_back(argument);
    }
  }
  return positional;
}

void TakeArguments(const std::vector<std::string>& positional, ParsedCommandLine& parsed) {
  CommandLine& line = parsed.commandLine;
  if (positional.empty()) {
    parsed.error = "no command given";
    return;
  }
  const std::string& command = positional.front();
  std::size_t most = 0;
  if (command == "list") {
    line.command = CommandName::kList;
    most = 2;
  } else if (command == "save") {
    line.command = CommandName::kSave;
    most = 3;
  } else {
    parsed.error = "unknown command \"" + command + "\"";
    return;
  }
  if (positional.size() < 2) {
    parsed.error = command + " needs a playlist id";
  } else if (positional.size() > most) {
    parsed.error = command + " takes at most " + std::to_string(most - 1) + " argument" +
                   (most > 2 ? "s" : "") + ", not " + std::to_string(positional.size() - 1);
  } else if (!IsPlaylistId(positional[1])) {
    parsed.error = "\"" + positional[1] + "\" is not a playlist id (the digits of the playlist's number)";
  } else {
    line.playlistId = positional[1];
    if (positional.size() > 2) line.folder = positional[2];
    if (line.command == CommandName::kSave && positional.size() > 2 && line.folder.empty()) {
      parsed.error = "the folder is empty";
    }
  }
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  const std::vector<std::string> positional = TakeOptions(arguments, parsed);
  if (!parsed.error.empty() || parsed.commandLine.help || parsed.commandLine.version) return parsed;
  TakeArguments(positional, parsed);
  return parsed;
}

std::string UsageText() {
  return "Usage: velbrook                               open the window\n"
         "       velbrook [OPTIONS] list PLAYLIST_ID        print the songs: id, a tab, the line\n"
         "       velbrook [OPTIONS] save PLAYLIST_ID [FOLDER]  save the songs into FOLDER (default .)\n"
         "\n"
         "Options (before or after the arguments; \"--\" ends them):\n"
         "  -q, --quiet               print only failures and the summary\n"
         "      --playlist-host HOST  the host that serves the playlist pages\n"
         "      --resolver-host HOST  the host that gives each song's media address\n"
         "  -h, --help                print this help\n"
         "      --version             print the version\n"
         "\n"
         "HOST is a host name or address with an optional :PORT. The options win over the settings\n"
         "file, $XDG_CONFIG_HOME/velbrook/velbrook.conf, which wins over the built-in hosts.\n"
         "\n"
         "Exit status: 0 no song failed, 2 some songs failed, 1 no list (or a bad settings file),\n"
         "64 a bad command line, 130 interrupted.\n";
}

}  // namespace velbrook
