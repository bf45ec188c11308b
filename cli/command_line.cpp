/*
 * Turns the program's argument list into a CommandLine (flags, settings as name/value pairs, the
 * command, its playlist id and folder, and the item selection) or into a single error message.
 * ParseCommandLine runs three passes in order. TakeOptions matches each argument against the
 * kOptions table and keeps the rest as positional arguments. TakeArguments reads the command word,
 * playlist and folder from those. TakeItems parses --items. Once parsed.error is set, no further
 * argument is read and the later passes are skipped; help and version also skip them, so "velbrook
 * --help" needs no command.
 */
#include "cli/command_line.h"

#include <string_view>

#include "commands/playlist_link.h"

namespace velbrook {
namespace {

// One row of the option table. Store and TakeOptions pick the row's kind from its members: a
// non-null flag makes it a flag, a non-null text receives the value, and otherwise the setting
// name is appended with the value. Rows leave trailing members at their defaults.
struct OptionSpec {
  const char* longName;
  char shortName;       // 0 when there is none
  const char* setting;  // the setting that the option sets; null for a flag or a text
  const char* value;    // the value it sets the setting to; null when the option's value does
  // Set to true when the option is given; when non-null, IsFlag treats the option as taking no
  // value.
  bool CommandLine::*flag = nullptr;
  std::optional<std::string> CommandLine::*text =
      nullptr;  // where the option's value goes when it sets no setting
  // With `value`: "--NAME=VALUE" sets the setting to VALUE instead (only attached, so that the next
  // argument is never taken for it).
  bool attachedValue = false;
};

// clang-format off
constexpr OptionSpec kOptions[] = {
    {"help",          'h', nullptr,         nullptr, &CommandLine::help},
    {"version",       0,   nullptr,         nullptr, &CommandLine::version},
    {"quiet",         'q', nullptr,         nullptr, &CommandLine::quiet},
    {"json",          0,   nullptr,         nullptr, &CommandLine::json},
    {"dry-run",       'n', nullptr,         nullptr, &CommandLine::dryRun},
    {"items",         0,   nullptr,         nullptr, nullptr, &CommandLine::itemsText},
    {"playlist-host", 0,   "playlist-host", nullptr},
    {"resolver",      0,   "resolver",      nullptr},
    {"resolver-host", 0,   "resolver-host", nullptr},
    {"bitrate",       0,   "bitrate",       nullptr},
    {"jobs",          'j', "jobs",          nullptr},
    {"retries",       0,   "retries",       nullptr},
    {"output",        'o', "output",        nullptr},
    {"tags",          0,   "tags",          "true"},
    {"no-tags",       0,   "tags",          "false"},
    {"m3u",           0,   "m3u",           "true"},
    {"no-m3u",        0,   "m3u",           "false"},
    {"lyrics",        0,   "lyrics",        "true",  nullptr, nullptr, true},
    {"no-lyrics",     0,   "lyrics",        "false"},
};
// clang-format on

// Whether the option is a flag: it takes no value of its own.
bool IsFlag(const OptionSpec& option) { return option.flag != nullptr; }

// Stores the option's value, given or fixed.
void Store(const OptionSpec& option, const std::string& value, CommandLine& line) {
  // Only --items has a text member; its value replaces any earlier one.
  if (option.text != nullptr) {
    line.*(option.text) = value;
  } else {
    // Settings are appended in command-line order, so an option given twice adds two pairs;
    // nothing here merges them.
    line.settings.emplace_back(option.setting, value);
  }
}

// Needs an exact match of the whole name, so an abbreviation such as "--he" is reported as
// unknown.
const OptionSpec* FindLong(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (name == option.longName) return &option;
  }
  return nullptr;
}

const OptionSpec* FindShort(char name) {
  for (const OptionSpec& option : kOptions) {
    // The zero check skips rows without a one-letter form.
    if (option.shortName != 0 && option.shortName == name) return &option;
  }
  return nullptr;
}

// Why a text given for the playlist names none.
std::string NoPlaylistReason(const std::string& text, LinkKind kind) {
  // The caller passes only kinds other than kPlaylist, so every branch explains why the text
  // cannot be used.
  const std::string quoted = "\"" + text + "\"";
  switch (kind) {
    case LinkKind::kShortLink:
      return quoted +
             " is a short link, which names no playlist by itself: open it in a browser and give "
             "the playlist link that it leads to";
    case LinkKind::kOtherLink:
      return quoted + " is a link that names no playlist (a playlist link ends in /playlist?id=DIGITS)";
    case LinkKind::kNoLink:
      return quoted + " is neither a playlist id (the digits of the playlist's number) nor a playlist link";
    // Any other kind is a link the reader recognises as pointing elsewhere, named by LinkKindName.
    default:
      return quoted + " is a link to " + LinkKindName(kind) + ", not to a playlist";
  }
}

// Takes the options out of `arguments` into `parsed` and gives the arguments that remain, in order.
std::vector<std::string> TakeOptions(const std::vector<std::string>& arguments, ParsedCommandLine& parsed) {
  std::vector<std::string> positional;
  CommandLine& line = parsed.commandLine;
  // The loop condition stops at the first error, so only the earliest problem is reported.
  for (std::size_t i = 0; i < arguments.size() && parsed.error.empty(); ++i) {
    const std::string& argument = arguments[i];
    // Everything after "--" is positional as given, even arguments that start with a dash.
    if (argument == "--") {
      positional.insert(positional.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        arguments.end());
      break;
    }
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      // For "--jobs=4", equals is 6 and the name is substr(2, 4), "jobs"; without '=', the name
      // runs to the end.
      const std::string name =
          argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
      const OptionSpec* option = FindLong(name);
      const bool attached = equals != std::string::npos;
      if (option == nullptr) {
        parsed.error = "unknown option --" + name;
      } else if (IsFlag(*option) || option->value != nullptr) {
        if (attached && !option->attachedValue) parsed.error = "--" + name + " takes no value";
        if (IsFlag(*option)) {
          line.*(option->flag) = true;
        } else {
          // "--lyrics" stores the fixed "true", while "--lyrics=URL" stores URL under the same
          // setting.
          Store(*option, attached ? argument.substr(equals + 1) : option->value, line);
        }
      } else if (attached) {
        Store(*option, argument.substr(equals + 1), line);
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like, so "--output -x" sets output to "-x".
        Store(*option, arguments[++i], line);
      } else {
        // A valued option given last has nothing to take.
        parsed.error = "--" + name + " needs a value";
      }
    } else if (argument.size() > 1 && argument[0] == '-') {
      // A cluster of one-letter options, such as -qh; one that takes a value ends the cluster and
      // takes the rest of it (-j4, -qj4) or else the next argument (-j 4).
      for (std::size_t at = 1; at < argument.size(); ++at) {
        // For "-qj4": q sets quiet, then j at index 2 finds more text after it and stores "4" as
        // the jobs setting.
        const char letter = argument[at];
        const OptionSpec* option = FindShort(letter);
        if (option == nullptr) {
          parsed.error = std::string("unknown option -") + letter;
          break;
        }
        if (IsFlag(*option)) {
          line.*(option->flag) = true;
        } else if (at + 1 < argument.size()) {
          Store(*option, argument.substr(at + 1), line);
          break;
        } else if (i + 1 < arguments.size()) {
          // For "-j 4", the value is the next argument, which is then consumed.
          Store(*option, arguments[++i], line);
        } else {
          // The letter was last in both the cluster and the argument list; at is already at the
          // end, so the inner loop finishes.
          parsed.error = std::string("-") + letter + " needs a value";
        }
      }
    } else {
      // Arguments without a leading dash, and a lone "-", stay positional in their original order.
      positional.push_back(argument);
    }
  }
  return positional;
}

// The most arguments each command takes, the command's name included.
std::size_t MostArguments(CommandName command) { return command == CommandName::kList ? 2 : 3; }

// Command words match exactly and are case-sensitive; anything else gives kNone.
CommandName CommandNamed(const std::string& name) {
  if (name == "list") return CommandName::kList;
  if (name == "save") return CommandName::kSave;
  if (name == "sync") return CommandName::kSync;
  return CommandName::kNone;
}

// An option given to a command it does not belong to; empty when none is.
std::string MisplacedOption(const CommandLine& line) {
  // Checked only once the command is known; the json check comes first, so it is the one reported
  // when both are misplaced.
  if (line.json && line.command != CommandName::kList) return "--json belongs to list";
  if (line.dryRun && line.command != CommandName::kSync) return "--dry-run belongs to sync";
  return {};
}

// Reads positional[0] as the command, [1] as the playlist id or link, and [2], if present, as the
// folder.
void TakeArguments(const std::vector<std::string>& positional, ParsedCommandLine& parsed) {
  CommandLine& line = parsed.commandLine;
  if (positional.empty()) {
    parsed.error = "no command given";
    return;
  }
  const std::string& command = positional.front();
  line.command = CommandNamed(command);
  if (line.command == CommandName::kNone) {
    parsed.error = "unknown command \"" + command + "\"";
    return;
  }
  const std::size_t most = MostArguments(line.command);
  if (positional.size() < 2) {
    parsed.error = command + " needs a playlist id";
  } else if (positional.size() > most) {
    parsed.error = command + " takes at most " + std::to_string(most - 1) + " argument" +
                   (most > 2 ? "s" : "") + ", not " + std::to_string(positional.size() - 1);
  } else if (const PlaylistLink link = ReadPlaylistLink(positional[1]); link.kind != LinkKind::kPlaylist) {
    parsed.error = NoPlaylistReason(positional[1], link.kind);
  } else {
    line.playlistId = link.id;
    // When no folder is given, line.folder keeps its existing value.
    if (positional.size() > 2) line.folder = positional[2];
    // An explicitly empty folder argument ("") is rejected; only an absent folder is allowed.
    if (positional.size() > 2 && line.folder.empty()) parsed.error = "the folder is empty";
    // Misplaced options are reported only when the command and its arguments are otherwise valid.
    if (parsed.error.empty()) parsed.error = MisplacedOption(line);
  }
}

// Reads --items once, so that a bad one is a bad command line before anything is fetched.
void TakeItems(ParsedCommandLine& parsed) {
  CommandLine& line = parsed.commandLine;
  // Without --items, line.items is left as it is.
  if (!line.itemsText) return;
  ParsedItemSelection items = ParseItemSelection(*line.itemsText);
  // A failed parse leaves selection empty and explains itself in items.error, which is prefixed
  // with "--items: ".
  if (!items.selection) {
    parsed.error = "--items: " + items.error;
    return;
  }
  line.items = std::move(items.selection);
}

}  // namespace

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  const std::vector<std::string> positional = TakeOptions(arguments, parsed);
  // Options are read before the command is checked, so help and version return here with no
  // command or playlist.
  if (!parsed.error.empty() || parsed.commandLine.help || parsed.commandLine.version) return parsed;
  TakeArguments(positional, parsed);
  // Items are parsed last, after the command is known to be valid.
  if (parsed.error.empty()) TakeItems(parsed);
  return parsed;
}

// Fixed help text. The option lines here are written by hand, not derived from kOptions, so any
// change to the table must also be made here.
std::string UsageText() {
  return "Usage: velbrook                                open the window\n"
         "       velbrook [OPTIONS] list PLAYLIST           print the songs: id, a tab, the line\n"
         "       velbrook [OPTIONS] list PLAYLIST --json    print the songs as a JSON array\n"
         "       velbrook [OPTIONS] save PLAYLIST [FOLDER]  save the songs into FOLDER (default ., made\n"
         "                                                  with its parents when missing)\n"
         "       velbrook [OPTIONS] sync PLAYLIST [FOLDER]  keep FOLDER in step with the playlist: save\n"
         "                                                  new songs, rename renamed ones, move dropped\n"
         "                                                  ones into FOLDER/removed/; never deletes\n"
         "\n"
         "PLAYLIST is the playlist's id (its digits) or a link to it: the web, mobile and share links\n"
         "(https://music.163.com/playlist?id=123), or a share text with such a link in it.\n"
         "\n"
         "Options (before or after the arguments; \"--\" ends them):\n"
         "  -q, --quiet               print only failures, waiting songs and the summary\n"
         "      --playlist-host HOST  the host that serves the playlist pages\n"
         "      --resolver URL        the song-URL resolver: an http:// or https:// URL in which {id}\n"
         "                            stands for the song's id and {br} for the bit rate\n"
         "      --resolver-host HOST  the resolver at\n"
         "                            http://HOST/music/api.php?source=netease&types=url&id={id}\n"
         "      --bitrate N           the bit rate that {br} asks for: 128, 192, 320 or 999 (default 320)\n"
         "  -j, --jobs N              save, sync: take up N songs at once (1 to 16, default 4)\n"
         "      --retries N           save, sync: try a song whose failure may pass up to N more times\n"
         "                            (0 to 100, default 3), waiting 1 s, 2 s, 4 s ... up to 30 s\n"
         "      --tags, --no-tags     save, sync: tag every song (title, artists, album, track, cover)\n"
         "      --m3u, --no-m3u       save, sync: write PLAYLIST_ID.m3u8 into FOLDER after the run\n"
         "      --lyrics, --no-lyrics save, sync: write each saved song's lyrics beside it as NAME.lrc\n"
         "                            (and into its tag with --tags), from the playlist host\n"
         "      --lyrics=URL          the same, from URL, in which {id} stands for the song's id\n"
         "  -o, --output TEMPLATE     save, sync: name the files from TEMPLATE (default\n"
         "                            \"{artist} - {title}\"); fields {artist} {artists} {title} {album}\n"
         "                            {track} {index} {id}, padded as {track:02}; \"/\" makes subfolders\n"
         "      --items LIST          list, save, sync: only these positions of the list, from 1, such\n"
         "                            as 1-10,15,20- (sync leaves the others as they are)\n"
         "  -n, --dry-run             sync: print what it would do, a line per song, and change nothing\n"
         "      --json                list: print a JSON array\n"
         "  -h, --help                print this help\n"
         "      --version             print the version\n"
         "\n"
         "HOST is a host name or address with an optional :PORT. Without a resolver, the songs come from\n"
         "the service's own song link on the playlist host, which gives those that anyone may play.\n"
         "\n"
         "sync keeps FOLDER/.velbrook/state.json, the record of the songs it saved there, written after\n"
         "every step; save adds what it saves to a record that is there. A file the record does not\n"
         "know is never touched: a song whose name such a file holds waits, with a message.\n"
         "\n"
         "Settings file: $XDG_CONFIG_HOME/velbrook/velbrook.conf, one \"key = value\" a line. The options\n"
         "win over it, and it wins over the built-in settings. Its keys:\n"
         "  playlist-host = HOST      the host that serves the playlist pages\n"
         "  resolver = URL            the song-URL resolver, as --resolver\n"
         "  resolver-host = HOST      the resolver at HOST, as --resolver-host (not beside resolver)\n"
         "  bitrate = N               128, 192, 320 or 999 (default 320)\n"
         "  jobs = N                  save, sync: songs at once, 1 to 16 (default 4)\n"
         "  retries = N               save, sync: more tries of a song, 0 to 100 (default 3)\n"
         "  tags = true|false         tag every song (default false)\n"
         "  m3u = true|false          write PLAYLIST_ID.m3u8 (default false)\n"
         "  output = TEMPLATE         save, sync: the files' names, as --output (the window keeps\n"
         "                            \"{artist} - {title}\")\n"
         "  lyrics = true|false|URL   write each saved song's lyrics (default false); a URL with {id}\n"
         "                            says where they come from\n"
         "\n"
         "Exit status: 0 no song failed, 2 some songs failed (or the playlist file could not be\n"
         "written), 1 no list, a bad settings file, a folder's record that cannot be used or written,\n"
         "or a resolver that cannot work, 64 a bad command line, 130 interrupted.\n";
}

}  // namespace velbrook
