#pragma once

#include <optional>

#include "base/text.h"
#include "commands/name_template.h"
#include "commands/resolver_template.h"

namespace velbrook {

inline constexpr int kDefaultJobs = 4;
inline constexpr int kMostJobs = 16;
inline constexpr int kDefaultRetries = 3;
inline constexpr int kMostRetries = 100;

// The settings that both front ends receive from main (the build's, under the settings file's), so
// that tests can point them at servers of their own.
struct ProgramSettings {
  Text playlistHost;  // serves the "/playlist?id=" pages
  // "resolver-host": the resolver at http://HOST/music/api.php?...; empty when none is set. Setting it
  // unsets `resolver`, and the other way round: the later setting wins.
  Text resolverHost;
  Text titleDomain;  // shown in the window title after "Velbrook "
  // The command line's run: songs under way at once, and how often a song whose failure may pass is
  // tried again. The window takes up one song at a time and tries each once.
  int jobs = kDefaultJobs;
  int retries = kDefaultRetries;
  bool tags = false;  // every saved MPEG song gets an ID3v2.3 tag from the playlist page
  bool m3u = false;   // a run ends by writing "<playlist id>.m3u8" into its folder
  // "resolver": the resolver's URL template; nullopt when none is set.
  std::optional<ResolverTemplate> resolver = std::nullopt;
  int bitRate = kDefaultBitRate;  // what "{br}" stands for, in kbit/s
  // "output": the command line's name template for save and sync; nullopt for the list line's names.
  // The window keeps the list line's names.
  std::optional<NameTemplate> output = std::nullopt;
  // "lyrics": every saved song gets its ".lrc" (and its tag the lyrics, when tags are on), from
  // `lyricsUrl` when set (a template with {id}), else from the playlist host's lyric interface.
  bool lyrics = false;
  Text lyricsUrl{};
};

// The resolver that the runs ask: the template set, else the one of the host set, else the service's
// own song link on the playlist host; at the bit rate set.
inline SongResolver ChosenResolver(const ProgramSettings& settings) {
  if (settings.resolver) return {*settings.resolver, settings.bitRate};
  if (!settings.resolverHost.empty())
    return {ResolverTemplate::ForHost(settings.resolverHost), settings.bitRate};
  return {ResolverTemplate::ServiceLink(settings.playlistHost), settings.bitRate};
}

}  // namespace velbrook
