#pragma once

#include <cstdint>
#include <functional>

#include "base/text.h"
#include "commands/resolver_template.h"
#include "commands/run_summary.h"
#include "commands/save_song.h"
#include "commands/song_lyrics.h"
#include "commands/song_record.h"
#include "commands/song_result.h"

namespace velbrook {

class ProgramState;
class WindowOperations;

// What a run writes beside the songs' audio.
struct RunExtras {
  bool tags = false;          // an ID3v2.3 tag in every MPEG song it saves
  bool playlistFile = false;  // "<playlist id>.m3u8" in the folder after the run
  // The records of the fetch that filled the list, by list index: the tags' texts and album pictures,
  // the playlist file's id and durations. Without them no song is tagged, and the playlist file
  // takes the id from 编辑框1 and knows no duration.
  const SongRecords* records = nullptr;
  // Where every saved song's lyrics come from: its ".lrc" beside it, and with tags its tag's
  // lyrics; null for none. A song without lyrics, or whose lyrics cannot be had, is saved all the same.
  const LyricsSource* lyrics = nullptr;
};

// The start command. Unless 按钮2 reads "开始下载" or the user cancels the folder browser, it takes
// up every item of 列表框1 in order: asks `resolver` for the song's media URL and, unless the song's
// file exists, saves the song in the chosen folder. A resolver that cannot work ends the run early
// (see ResolverWatch). While a song downloads, the next song's resolver is asked on a thread of its
// own (ResolverAhead); its reply is read at that song's turn, so that the songs are asked about,
// counted and shown in list order all the same. It ends with the closing count in 标签2 and a message box
// that also tells which songs failed and why, how many of them the service gives to members only, how many
// were there already, and why the run ended early (ClosingMessage). `observer`, when given, hears of each
// song as it starts, progresses and ends, and can stop the run (see RunObserver). `extras` adds the songs'
// tags and the playlist file; by default a run writes the songs as the media host sent them.
RunSummary RunDownloads(WindowOperations& window, ProgramState& state, const SongResolver& resolver,
                        RunObserver* observer = nullptr, const RunExtras& extras = {});
// The same with the resolver at `resolverHost`, as the setting resolver-host names it.
RunSummary RunDownloads(WindowOperations& window, ProgramState& state, const Text& resolverHost,
                        RunObserver* observer = nullptr, const RunExtras& extras = {});

// The parts of a run's extras, for the command line's run, which takes up songs side by side: what a
// saved song's file gets before it takes its name (its tag, with the album picture that `picture`
// gives for an address and the lyrics that `lyrics` gives, when given; a stop that `shouldStop` tells
// abandons the song), and the playlist file of the songs of the list whose files are in `folder`,
// named by `fileName` (relative to the folder; empty: the list lines' names). `record` must outlive
// the writer.
BeforeNaming SongTagWriter(const SongRecord& record, std::function<Bytes(const Text&)> picture,
                           std::function<bool()> shouldStop, std::function<Text()> lyrics = {});
bool WriteListPlaylist(const WindowOperations& window, const Text& folder, const SongRecords* records,
                       const std::function<Text(int index)>& fileName = {});

// The progress routine of a run: writes "已下载：" done "  总大小" total into 标签3 and repaints it
// now. `elapsed` and `received` are not shown.
void ShowProgress(WindowOperations& window, std::int32_t total, std::int32_t done, std::int32_t elapsed,
                  std::int32_t received);

}  // namespace velbrook
