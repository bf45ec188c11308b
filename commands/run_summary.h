#pragma once

#include <vector>

#include "base/text.h"
#include "commands/resolver_watch.h"
#include "commands/song_result.h"

namespace velbrook {

// A song of a run that has no file after it, and why.
struct FailedSong {
  int index = 0;  // in the list
  Text line;      // its list line
  SongResult result;
};

// What a run came to, for its callers; the user sees it in 标签2 and in the message box.
struct RunSummary {
  int takenUp = 0;  // list items taken up by this run
  int failed = 0;   // songs that had no file before the run and have none after it
  int skipped = 0;  // songs whose file was there already, so that nothing was downloaded for them
  std::vector<FailedSong> failedSongs;  // each failed song, in list order
  bool playlistFileFailed = false;      // the playlist file was asked for and could not be written
  int membersOnly = 0;                  // failed songs that the service's own link gives to members only
  // Why the run ended before its list did, when its resolver cannot work; the songs it never tried.
  EarlyEnd earlyEnd = EarlyEnd::kNone;
  int notTried = 0;

  // Counts one song's end.
  void Add(int index, const Text& line, const SongResult& result) {
    if (result.kind == SongResult::Kind::kSkipped) ++skipped;
    if (result.kind != SongResult::Kind::kFailed) return;
    ++failed;
    if (result.failure == SongFailure::kMembersOnly) ++membersOnly;
    failedSongs.push_back(FailedSong{index, line, result});
  }
};

}  // namespace velbrook
