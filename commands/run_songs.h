#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "base/text.h"
#include "commands/retry_policy.h"
#include "commands/run_downloads.h"
#include "commands/song_result.h"

namespace velbrook {

class WindowOperations;

struct RunSongsOptions {
  int jobs = 1;  // songs under way at once, 1 to kMostJobs
  int retries = kDefaultRetries;
  // Waits before a retry; false when the run was told to stop meanwhile. Empty: a real wait that
  // looks at the observer's ShouldStop every 100 ms.
  std::function<bool(std::chrono::milliseconds)> wait;
  // A number from 0 to 1 that shortens a retry's wait a little. Empty: a random one.
  std::function<double()> jitter;
  // The list's items to take up, by index, in this order; nullopt for every item in list order.
  std::optional<std::vector<int>> items = std::nullopt;
  // Each song's file, relative to the folder, "/" between parts (the folders are made when the song
  // is saved). Empty: the list line's name, as the window gives it.
  std::function<Text(int index)> fileName;
  // Hears of each song's end, with its file relative to the folder, before the observer does; on the
  // worker's thread, so that calls for several songs may come at once.
  std::function<void(int index, const Text& file, const SongResult& result)> songEnded;
};

// The command line's run. Like RunDownloads, it takes up every item of 列表框1 into the folder that
// the folder browser gives, through the same steps per song (the resolver, the file name, the skip of
// an existing file, SaveSong) and ends early as it does when the resolver cannot work, with these
// additions: up to `options.jobs` songs are under way at once,
// and a song whose failure may pass is tried again after a wait, up to `options.retries` times. The
// outcome is the one of a run that takes up one song at a time: two songs of one file name never
// write it together; the later one waits for the earlier and is then skipped as existing; the songs
// under way past the song that ends the run early end as not tried (kNotTried). The
// observer's calls come one at a time, from any thread. `extras` adds the songs' tags (each album
// picture fetched once for the run, whichever song asks first), their lyrics and the playlist file after
// the run. `options` may narrow the run to some items and name the songs' files. Captions and the
// message box are left alone.
RunSummary RunSongs(WindowOperations& window, const SongResolver& resolver, const RunSongsOptions& options,
                    RunObserver& observer, const RunExtras& extras = {});
// The same with the resolver at `resolverHost`, as the setting resolver-host names it.
RunSummary RunSongs(WindowOperations& window, const Text& resolverHost, const RunSongsOptions& options,
                    RunObserver& observer, const RunExtras& extras = {});

}  // namespace velbrook
