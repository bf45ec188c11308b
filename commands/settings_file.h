#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/program_settings.h"

namespace velbrook {

// Reads an environment variable; null when it is not set.
using EnvironmentReader = std::function<const char*(const char*)>;

// The settings file: $XDG_CONFIG_HOME/velbrook/velbrook.conf, or ~/.config/velbrook/velbrook.conf when
// XDG_CONFIG_HOME is unset, empty or not absolute. Empty when neither that nor HOME gives a place.
std::string SettingsFilePath(const EnvironmentReader& getEnvironment);

// Why a settings file, or a command line, may not set both resolver and resolver-host.
inline constexpr char kBothResolverKeys[] =
    "only one of the two may be set (resolver-host = HOST stands for resolver = "
    "http://HOST/music/api.php?source=netease&types=url&id={id})";

// Sets the setting called `key` (as the settings file and the command-line options name it) to the
// UTF-8 `value`. Gives why it cannot: an unknown key, or a value that the key does not take. The
// settings are unchanged then.
std::optional<std::string> ApplySetting(std::string_view key, std::string_view value,
                                        ProgramSettings& settings);

// What is wrong with the settings file or with one of its values, for a front end to word in its
// own language.
struct SettingsProblem {
  enum class Kind {
    kNone,
    kUnreadable,     // the file cannot be read; `reason` tells why, in the system's words
    kFolder,         // a folder stands where the file belongs
    kNotIni,         // not lines of "key = value"
    kSeveralValues,  // `key` holds a list
    kUnknownKey,     // no setting is called `key`
    kNotHost,        // `key` takes a host name or address with an optional port, not `value`
    kNotCount,       // `key` takes a whole number from `least` to `most`, not `value`
    kNotSwitch,      // `key` takes true or false, not `value`
    kNotResolver,    // `value` is no resolver template; `reason` tells why, in the command line's words
    kNotBitRate,     // `key` takes one of kBitRates, not `value`
    kBothResolvers,  // both resolver and resolver-host are set
    kNotTemplate,    // `value` is no name template; `reason` tells why, in the command line's words
    kNotLyrics,      // `value` is neither true, false nor a lyrics address; `reason` tells why
  };
  Kind kind = Kind::kNone;
  std::string key;
  std::string value;
  int least = 0;
  int most = 0;
  std::string reason;
};

struct SettingsFileResult {
  ProgramSettings settings;
  std::string error;        // empty when the file was read (or is absent); else names the file and the key
  SettingsProblem problem;  // the same, as data
};

// The names of the settings, in the order the README gives them.
std::string KnownSettingNames(std::string_view separator);

// A value as a message shows it: in double quotes, control bytes, quotes and backslashes as \xNN.
std::string QuotedSettingValue(std::string_view value);

// `defaults` with every key of the INI file at `path` applied over them. A missing file leaves the
// defaults; a file that cannot be read, that is not INI, or that holds an unknown key or a bad value
// is an error, never a silent fallback to the defaults.
SettingsFileResult ReadSettingsFile(const std::string& path, const ProgramSettings& defaults);

}  // namespace velbrook
