#pragma once

#include "base/text.h"

namespace velbrook {

inline constexpr int kDefaultJobs = 4;
inline constexpr int kMostJobs = 16;
inline constexpr int kDefaultRetries = 3;
inline constexpr int kMostRetries = 100;

// The settings that both front ends receive from main (the build's, under the settings file's), so
// that tests can point them at servers of their own.
struct ProgramSettings {
  Text playlistHost;  // serves the "/playlist?id=" pages
  Text resolverHost;  // serves "/music/api.php"
  Text titleDomain;   // shown in the window title after "Velbrook "
  // The command line's run: songs under way at once, and how often a song whose failure may pass is
  // tried again. The window takes up one song at a time and tries each once.
  int jobs = kDefaultJobs;
  int retries = kDefaultRetries;
  bool tags = false;  // every saved MPEG song gets an ID3v2.3 tag from the playlist page
  bool m3u = false;   // a run ends by writing "<playlist id>.m3u8" into its folder
};

}  // namespace velbrook
