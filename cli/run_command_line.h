#pragma once

#include <string>
#include <vector>

#include "commands/program_settings.h"
#include "commands/settings_file.h"

namespace velbrook {

// Exit statuses of the command line.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoList = 1;  // the list could not be fetched, or nothing could be started
inline constexpr int kExitSomeFailed = 2;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitInterrupted = 130;

// Runs `velbrook ARGUMENTS...` without a window: the list and save commands over the same commands as
// the window, with the build settings `builtIn` under the settings file and the options. Writes to
// stdout and stderr and gives the exit status.
int RunCommandLine(const std::vector<std::string>& arguments, const ProgramSettings& builtIn,
                   const EnvironmentReader& getEnvironment);

}  // namespace velbrook
