#pragma once

#include <cstddef>

#include "base/text.h"
#include "commands/song_record.h"

namespace velbrook {

class WindowOperations;

// The most songs a playlist page may list. The service's playlists hold at most 10,000; an array far
// larger would keep the window busy for minutes and a run would ask the resolver for every item.
inline constexpr std::size_t kMaxListedSongs = 100000;

// Why a fetch listed no song.
enum class FetchFailure {
  kNone,               // the song array was evaluated (and may hold no song)
  kPageNotFetched,     // no page: the request failed or passed a limit, or the server answered an error
  kNoSongArray,        // the page is not UTF-8 or holds no song array before "</textarea>"
  kTooManySongs,       // the array lists more than kMaxListedSongs items
  kArrayNotEvaluable,  // the array is cut off or malformed
  kOutOfMemory,        // memory ran out on the way
};

struct FetchResult {
  int listed = 0;  // the songs now in 列表框1
  FetchFailure failure = FetchFailure::kNone;
  // With kPageNotFetched: the final status when the server answered one outside 2xx; 0 when the
  // request itself failed.
  int httpStatus = 0;
};

// The fetch command: requests the playlist page named by 编辑框1 from `playlistHost`, cuts the song
// array out of it and fills 列表框1 with one line per song ("artist - title", valued with the song's
// identifier exactly as the page writes it, or kUnusableSongId when that is no whole number within
// 64 bits). 标签2 then counts the songs and 按钮2 reads "开始下载". A page that cannot be
// fetched, holds no song array or an array that cannot be evaluated leaves the list empty; the
// result tells which. `records`, when given, receives the playlist id and one record per listed song
// (what the songs' tags and the playlist file are made of), read only then.
FetchResult FetchSongList(WindowOperations& window, const Text& playlistHost, SongRecords* records = nullptr);

}  // namespace velbrook
