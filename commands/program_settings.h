#pragma once

#include "base/text.h"

namespace velbrook {

inline constexpr int kDefaultJobs = 4;
inline constexpr int kMostJobs = 16;
inline constexpr int kDefaultRetries = 3;
inline constexpr int kMostRetries = 100;

// The build-time settings that the window receives from main, so that tests can point it at
// servers of their own.
struct ProgramSettings {
  Text playlistHost;  // serves the "/playlist?id=" pages
  Text resolverHost;  // serves "/music/api.php"
  Text titleDomain;   // shown in the window title after "Velbrook "
  // The command line's run: songs under way at once, and how often a song whose failure may pass is
  // tried again. The window takes up one song at a time and tries each once.
  int jobs = kDefaultJobs;
  int retries = kDefaultRetries;
};

}  // namespace velbrook
