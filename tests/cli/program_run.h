#pragma once

#include <signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velbrook::test {

// How to run the built program.
struct RunOptions {
  // Variables set for the program over the test's own environment, from which DISPLAY,
  // WAYLAND_DISPLAY, QT_QPA_PLATFORM, HOME and XDG_CONFIG_HOME are removed first. nullopt removes one.
  std::map<std::string, std::optional<std::string>> environment;
  std::string workingFolder;  // empty: the test's own
  // Standard error goes to a pseudo-terminal of this many columns instead of a pipe.
  std::optional<unsigned short> terminalColumns;
  // Called every few milliseconds while the program runs, with what it has written to stderr so far
  // and the time since it started; true sends it `interruptSignal` once.
  std::function<bool(const std::string& errors)> interruptWhen;
  int interruptSignal = SIGINT;                // SIGKILL stands for a crash or a power loss at that moment
  std::chrono::milliseconds timeLimit{60000};  // then the program is killed and the run fails
};

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit by itself
  int signal = 0;     // the signal that ended it, 0 when none
  std::string out;
  std::string errors;
  bool killed = false;                                       // it outlived the time limit
  std::optional<std::chrono::milliseconds> interruptToExit;  // from the interrupting signal to its end
  std::chrono::milliseconds took{0};                         // from its start to its end
};

// Runs the velbrook program with `arguments` and waits for its end.
ProgramRun RunVelbrook(const std::vector<std::string>& arguments, const RunOptions& options = {});

}  // namespace velbrook::test
