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

struct SettingsFileResult {
  ProgramSettings settings;
  std::string error;  // empty when the file was read (or is absent); else names the file and the key
};

// `defaults` with every key of the INI file at `path` applied over them. A missing file leaves the
// defaults; a file that cannot be read, that is not INI, or that holds an unknown key or a bad value
// is an error, never a silent fallback to the defaults.
SettingsFileResult ReadSettingsFile(const std::string& path, const ProgramSettings& defaults);

}  // namespace velbrook
