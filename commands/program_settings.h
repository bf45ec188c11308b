#pragma once

#include "base/text.h"

namespace velbrook {

// The settings that both front ends receive from main (the build's, under the settings file's), so
// that tests can point them at servers of their own.
struct ProgramSettings {
  Text playlistHost;  // serves the "/playlist?id=" pages
  Text resolverHost;  // serves "/music/api.php"
  Text titleDomain;   // shown in the window title after "Velbrook "
  bool tags = false;  // every saved MPEG song gets an ID3v2.3 tag from the playlist page
  bool m3u = false;   // a run ends by writing "<playlist id>.m3u8" into its folder
};

}  // namespace velbrook
