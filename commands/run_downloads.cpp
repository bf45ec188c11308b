#include "commands/run_downloads.h"

#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/local_file.h"
#include "commands/album_pictures.h"
#include "commands/closing_message.h"
#include "commands/command_texts.h"
#include "commands/playlist_file.h"
#include "commands/program_state.h"
#include "commands/resolver_ahead.h"
#include "commands/resolver_answer.h"
#include "commands/resolver_request.h"
#include "commands/save_song.h"
#include "commands/song_file_name.h"
#include "commands/song_id.h"
#include "commands/song_result.h"
#include "commands/song_tag.h"
#include "commands/window_operations.h"
#include "download/file_downloader.h"
#include "json/json_document.h"
#include "web/visit_web_page.h"

namespace velbrook {
namespace {

// What the songs of one run share.
struct Run {
  WindowOperations& window;
  ProgramState& state;
  const SongResolver& resolver;
  const RunExtras& extras;
  RunObserver& observer;
  Text folder;
  JsonDocument answer;  // one script engine serves every song of the run
  AlbumPictures pictures;
  ResolverAhead ahead;  // the next song's resolver, asked while a song downloads
};

const SongRecord* RecordOf(const Run& run, int index) {
  const SongRecords* records = run.extras.records;
  if (records == nullptr || index < 0 || static_cast<std::size_t>(index) >= records->songs.size())
    return nullptr;
  return &records->songs[static_cast<std::size_t>(index)];
}

// What a saved song's file gets before it takes its name: its tag with its lyrics, when tags are
// asked for and the fetch read the song's record.
BeforeNaming TagWriter(Run& run, int index, SongLyrics& lyrics) {
  const SongRecord* record = RecordOf(run, index);
  if (!run.extras.tags || record == nullptr) return {};
  return SongTagWriter(
      *record, [&run](const Text& url) { return run.pictures.Picture(url); },
      [&run] { return run.observer.ShouldStop(); }, [&lyrics] { return lyrics.Get(); });
}

SongLyrics LyricsOf(Run& run, std::int64_t songId) {
  return SongLyrics(run.extras.lyrics, std::to_string(songId), [&run](const Text& answer) {
    return std::optional<LyricAnswerValues>(ReadLyricAnswer(run.answer, answer));
  });
}

// Asks the resolver for the song, unless it was asked ahead, and reads its reply here, where the
// script engine runs; `contact` tells whether the resolver was reached. A song whose file exists
// meanwhile is skipped, whatever the reply.
SongResult AskForSong(Run& run, int index, std::int64_t songId, const Text& targetPath,
                      ResolverOutcome& outcome, std::optional<ResolverContact>& contact) {
  std::optional<ResolverReply> askedAhead = run.ahead.Take(index, songId);
  ResolverReply reply = askedAhead ? std::move(*askedAhead)
                                   : AskResolver(run.resolver.urlTemplate, songId, run.resolver.bitRate);
  contact = ContactOf(reply);
  if (PathExists(targetPath)) return SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0};
  outcome = ReadResolverReply(
      std::move(reply),
      [&run](const Text& answer) { return std::optional<Text>(MediaUrlOfJson(run.answer, answer)); },
      run.resolver.urlTemplate.IsServiceLink());
  // The closing box tells each song's reason as the command line does.
  return SongResult{SongResult::Kind::kFailed, outcome.failure, outcome.httpStatus};
}

// Asks the resolver for the song at `next` while the song before it downloads, so that its answer is
// there when its turn comes. The song that downloads has reached the resolver, so no early end of the
// run can come before `next`; a stop asked for already can.
void AskAhead(Run& run, int next, int count) {
  if (next >= count || run.observer.ShouldStop()) return;
  const std::int64_t songId = run.window.ListItemValue(next);
  if (songId == kUnusableSongId) return;
  (void)run.ahead.Ask(next, songId);  // when it cannot, the song asks at its turn
}

// Takes up one list item and tells what became of its song, and whether it reached the resolver.
SongResult TakeUpItem(Run& run, int index, int count, std::optional<ResolverContact>& contact) {
  WindowOperations& window = run.window;
  const Text line = window.ListItemText(index);
  window.SetCaption(Control::标签2, AnsiText(kProcessingPrefix) + line + AnsiText(kProcessingSuffix));
  window.RepaintNow(Control::标签2);
  // Nothing of this song has arrived yet: the figures of the song before are no longer true.
  ShowProgress(window, 0, 0, 0, 0);
  run.state.SetProcessedCount(run.state.ProcessedCount() + 1);
  run.observer.SongStarted(index, count, line);

  // Any other id would ask for another song's media.
  const std::int64_t songId = window.ListItemValue(index);
  if (songId == kUnusableSongId) {
    if (PathExists(SongTargetPath(run.folder, window.ListItemText(index))))
      return SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0};
    return SongResult{SongResult::Kind::kFailed, SongFailure::kUnusableId, 0};
  }
  const Text targetPath = SongTargetPath(run.folder, window.ListItemText(index));
  ResolverOutcome outcome;
  const SongResult asked = AskForSong(run, index, songId, targetPath, outcome, contact);
  if (outcome.mediaUrl.empty()) return asked;
  AskAhead(run, index + 1, count);

  RunObserver& observer = run.observer;
  const ProgressCallback progress = [&window, &observer, index](std::int32_t total, std::int32_t done,
                                                                std::int32_t elapsed, std::int32_t received) {
    ShowProgress(window, total, done, elapsed, received);
    observer.SongProgress(index, total, done);
  };
  FileDownloader& downloader = run.state.GlobalDownloader();
  SongLyrics lyrics = LyricsOf(run, songId);
  SongResult result =
      SaveSong(downloader, outcome.mediaUrl, targetPath, progress, TagWriter(run, index, lyrics));
  // Lyrics that cannot be written leave the song without them, as a song that has none.
  if (result.kind == SongResult::Kind::kSaved) (void)lyrics.WriteBeside(targetPath);
  // A file that appeared under the name meanwhile is there for the user all the same.
  if (result.kind == SongResult::Kind::kFailed && PathExists(targetPath)) {
    return SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0};
  }
  if (run.resolver.urlTemplate.IsServiceLink() &&
      IsMembersPage(result.failure, downloader.LastContentType())) {
    result.failure = SongFailure::kMembersOnly;
  }
  return result;
}

// An allocation failure within a song fails that song alone: the run goes on with the next.
SongResult TakeUpItemSafely(Run& run, int index, int count, std::optional<ResolverContact>& contact) {
  try {
    return TakeUpItem(run, index, count, contact);
  } catch (const std::bad_alloc&) {
    // What ran out of memory was the song's own data (its answer, its name, its body's pieces): too
    // large for this machine.
    return SongResult{SongResult::Kind::kFailed, SongFailure::kTooLarge, 0};
  }
}

// Writes the playlist file: every song of the list whose file is in the folder, in list order.
bool WriteRunPlaylist(const Run& run) {
  return WriteListPlaylist(run.window, run.folder, run.extras.records);
}

// Unless 按钮2 is not ready or the user cancels, takes up the list's items in order, then writes the
// playlist file when it is asked for.
void TakeUpItems(Run& run, RunSummary& summary) {
  WindowOperations& window = run.window;
  if (window.Caption(Control::按钮2) != AnsiText(kReadyCaption)) return;
  run.folder = window.BrowseForFolder(AnsiText(kFolderBrowserTitle));
  if (run.folder.empty()) return;
  const int count = window.ListCount();
  ResolverWatch watch(count);
  const auto shouldStop = [&run] { return run.observer.ShouldStop(); };
  for (int i = 0; i < count && !run.observer.ShouldStop(); ++i) {
    if (!watch.MayTakeUp(i, window.ListItemValue(i) != kUnusableSongId, shouldStop)) break;
    ++summary.takenUp;
    std::optional<ResolverContact> contact;
    SongResult result = TakeUpItemSafely(run, i, count, contact);
    watch.Record(i, contact);
    const bool stopping = result.kind == SongResult::Kind::kFailed && run.observer.ShouldStop();
    if (stopping) result = SongResult{SongResult::Kind::kFailed, SongFailure::kInterrupted, 0};
    summary.Add(i, window.ListItemText(i), result);
    run.observer.SongEnded(i, result);
    if (stopping) break;
  }
  run.ahead.Drop();  // a song asked ahead whose turn did not come: a stop
  summary.earlyEnd = watch.End();
  if (summary.earlyEnd != EarlyEnd::kNone) summary.notTried = count - summary.takenUp;
  // An interrupted run writes it too: it lists the songs that are there.
  if (run.extras.playlistFile && !WriteRunPlaylist(run)) summary.playlistFileFailed = true;
}

}  // namespace

RunSummary RunDownloads(WindowOperations& window, ProgramState& state, const Text& resolverHost,
                        RunObserver* observer, const RunExtras& extras) {
  return RunDownloads(window, state, SongResolver{ResolverTemplate::ForHost(resolverHost)}, observer, extras);
}

RunSummary RunDownloads(WindowOperations& window, ProgramState& state, const SongResolver& resolver,
                        RunObserver* observer, const RunExtras& extras) {
  RunObserver unobserved;
  RunSummary summary;
  try {
    RunObserver& heard = observer != nullptr ? *observer : unobserved;
    Run run{window, state, resolver, extras, heard, {}, {}, {}, ResolverAhead(resolver)};
    TakeUpItems(run, summary);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside any one song (the engine, the folder's name): the run ends where it is.
  }
  try {
    window.SetCaption(Control::标签2, AnsiText(kClosingPrefix) + std::to_string(state.ProcessedCount()) +
                                          AnsiText(kClosingSuffix));
    window.ShowMessage(ClosingMessage(summary, resolver.urlTemplate.Pattern()));
  } catch (const std::bad_alloc&) {
    // Too little memory even for the closing texts: the run has ended all the same.
  }
  return summary;
}

BeforeNaming SongTagWriter(const SongRecord& record, std::function<Bytes(const Text&)> picture,
                           std::function<bool()> shouldStop, std::function<Text()> lyrics) {
  return [&record, picture = std::move(picture), shouldStop = std::move(shouldStop),
          lyrics = std::move(lyrics)](const Text& partialPath) {
    try {
      SongTag tag{record.title, record.artists, record.album, record.track, picture(record.pictureUrl)};
      if (lyrics) tag.lyrics = lyrics();
      // A stop cuts the cover's request short: the song is abandoned rather than kept without it,
      // so that a later run saves it whole.
      if (shouldStop()) return false;
      return WriteSongTag(partialPath, tag) != TagOutcome::kFailed;
    } catch (const std::bad_alloc&) {
      return false;  // the song fails and its temporary file goes, like any tag not written
    }
  };
}

bool WriteListPlaylist(const WindowOperations& window, const Text& folder, const SongRecords* records,
                       const std::function<Text(int index)>& fileName) {
  std::vector<PlaylistEntry> entries;
  for (int i = 0; i < window.ListCount(); ++i) {
    const Text line = window.ListItemText(i);
    const Text name = fileName ? fileName(i) : SongFileStem(line) + kSongExtension;
    if (name.empty() || !PathExists(folder + "/" + name)) continue;
    const bool known = records != nullptr && static_cast<std::size_t>(i) < records->songs.size();
    entries.push_back(
        PlaylistEntry{known ? records->songs[static_cast<std::size_t>(i)].durationSeconds : -1, line, name});
  }
  return WritePlaylistFile(folder, records != nullptr ? records->playlistId : window.EditText(), entries);
}

void ShowProgress(WindowOperations& window, std::int32_t total, std::int32_t done, std::int32_t /*elapsed*/,
                  std::int32_t /*received*/) {
  // Called once per chunk: the fixed parts are converted once.
  static const Text donePrefix = AnsiText(kProgressDonePrefix);
  static const Text totalPrefix = AnsiText(kProgressTotalPrefix);
  window.SetCaption(Control::标签3, donePrefix + std::to_string(done) + totalPrefix + std::to_string(total));
  window.RepaintNow(Control::标签3);
}

}  // namespace velbrook
