#include "commands/run_downloads.h"

#include <chrono>
#include <cstdint>
#include <new>
#include <string>

#include "base/code_page.h"
#include "base/local_file.h"
#include "commands/command_texts.h"
#include "commands/program_state.h"
#include "commands/save_song.h"
#include "commands/song_file_name.h"
#include "commands/song_result.h"
#include "commands/utf8_body.h"
#include "commands/window_operations.h"
#include "download/file_downloader.h"
#include "json/json_document.h"
#include "web/visit_web_page.h"

namespace velbrook {
namespace {

constexpr char kResolverPath[] = "/music/api.php?source=netease&types=url&id=";
constexpr char kMediaUrlMember[] = "url";
// A resolver's answer is a small JSON object; one larger or slower than this is no answer.
constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{1} << 20;
constexpr std::chrono::milliseconds kAnswerTimeLimit = std::chrono::seconds(60);

Text ResolverUrl(const Text& resolverHost, std::int64_t songId) {
  return "http://" + resolverHost + kResolverPath + std::to_string(songId);
}

// The media URL with every byte beyond ASCII of its UTF-8 form percent-encoded, as servers expect;
// empty when it cannot be written in UTF-8.
Text MediaUrlForRequest(const Text& url) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  bool ok = false;
  const std::string utf8 = TextToUtf8(url, &ok);
  if (!ok) return {};
  Text encoded;
  encoded.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0xF];
    }
  }
  return encoded;
}

// Takes up one list item and tells what became of its song.
SongResult TakeUpItem(WindowOperations& window, ProgramState& state, const Text& resolverHost,
                      const Text& folder, JsonDocument& answer, int index, int count, RunObserver& observer) {
  const Text line = window.ListItemText(index);
  window.SetCaption(Control::标签2, AnsiText(kProcessingPrefix) + line + AnsiText(kProcessingSuffix));
  window.RepaintNow(Control::标签2);
  state.SetProcessedCount(state.ProcessedCount() + 1);
  observer.SongStarted(index, count, line);

  // The answer is JSON, hence UTF-8. One that is not JSON leaves the document null, and the media URL
  // empty.
  VisitOptions options;
  options.maxBodyBytes = kMaxAnswerBytes;
  options.timeLimit = kAnswerTimeLimit;
  (void)answer.Parse(
      TextOfUtf8Body(VisitWebPage(ResolverUrl(resolverHost, window.ListItemValue(index)), options)));
  const Text targetPath = SongTargetPath(folder, window.ListItemText(index));
  if (PathExists(targetPath)) return SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0};

  const Text mediaUrl = MediaUrlForRequest(answer.GetText(kMediaUrlMember));
  if (mediaUrl.empty()) return SongResult{SongResult::Kind::kFailed, SongFailure::kNoMediaAddress, 0};
  const ProgressCallback progress = [&window, &observer, index](std::int32_t total, std::int32_t done,
                                                                std::int32_t elapsed, std::int32_t received) {
    ShowProgress(window, total, done, elapsed, received);
    observer.SongProgress(index, total, done);
  };
  const SongResult result = SaveSong(state.GlobalDownloader(), mediaUrl, targetPath, progress);
  // A file that appeared under the name meanwhile is there for the user all the same.
  if (result.kind == SongResult::Kind::kFailed && PathExists(targetPath)) {
    return SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0};
  }
  return result;
}

// An allocation failure within a song fails that song alone: the run goes on with the next.
SongResult TakeUpItemSafely(WindowOperations& window, ProgramState& state, const Text& resolverHost,
                            const Text& folder, JsonDocument& answer, int index, int count,
                            RunObserver& observer) {
  try {
    return TakeUpItem(window, state, resolverHost, folder, answer, index, count, observer);
  } catch (const std::bad_alloc&) {
    // What ran out of memory was the song's own data (its answer, its name, its body's pieces): too
    // large for this machine.
    return SongResult{SongResult::Kind::kFailed, SongFailure::kTooLarge, 0};
  }
}

// Unless 按钮2 is not ready or the user cancels, takes up the list's items in order.
void TakeUpItems(WindowOperations& window, ProgramState& state, const Text& resolverHost, RunObserver& watch,
                 RunSummary& summary) {
  JsonDocument answer;  // one script engine serves every song of the run
  if (window.Caption(Control::按钮2) != AnsiText(kReadyCaption)) return;
  const Text folder = window.BrowseForFolder(AnsiText(kFolderBrowserTitle));
  if (folder.empty()) return;
  const int count = window.ListCount();
  for (int i = 0; i < count && !watch.ShouldStop(); ++i) {
    ++summary.takenUp;
    SongResult result = TakeUpItemSafely(window, state, resolverHost, folder, answer, i, count, watch);
    const bool stopping = result.kind == SongResult::Kind::kFailed && watch.ShouldStop();
    if (stopping) result = SongResult{SongResult::Kind::kFailed, SongFailure::kInterrupted, 0};
    if (result.kind == SongResult::Kind::kFailed) ++summary.failed;
    watch.SongEnded(i, result);
    if (stopping) return;
  }
}

Text FinishedMessage(int failed) {
  Text message = AnsiText(kFinishedMessage);
  if (failed > 0) {
    message += '\n';
    message += AnsiText(kFailedCountPrefix);
    message += std::to_string(failed);
    message += AnsiText(kFailedCountSuffix);
  }
  return message;
}

}  // namespace

RunSummary RunDownloads(WindowOperations& window, ProgramState& state, const Text& resolverHost,
                        RunObserver* observer) {
  RunObserver unobserved;
  RunObserver& watch = observer != nullptr ? *observer : unobserved;
  RunSummary summary;
  try {
    TakeUpItems(window, state, resolverHost, watch, summary);
  } catch (const std::bad_alloc&) {
    // Memory ran out outside any one song (the engine, the folder's name): the run ends where it is.
  }
  try {
    window.SetCaption(Control::标签2, AnsiText(kClosingPrefix) + std::to_string(state.ProcessedCount()) +
                                          AnsiText(kClosingSuffix));
    window.ShowMessage(FinishedMessage(summary.failed));
  } catch (const std::bad_alloc&) {
    // Too little memory even for the closing texts: the run has ended all the same.
  }
  return summary;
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
