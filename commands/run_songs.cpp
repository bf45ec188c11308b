#include "commands/run_songs.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii_text.h"
#include "base/local_file.h"
#include "commands/album_pictures.h"
#include "commands/answer_reader.h"
#include "commands/command_texts.h"
#include "commands/name_turns.h"
#include "commands/request_url.h"
#include "commands/resolver_request.h"
#include "commands/save_song.h"
#include "commands/song_file_name.h"
#include "commands/song_id.h"
#include "commands/utf8_body.h"
#include "commands/window_operations.h"
#include "download/file_downloader.h"
#include "json/json_document.h"

namespace velbrook {
namespace {

constexpr std::chrono::milliseconds kStopCheckInterval{100};
constexpr int kFirstSuccessStatus = 200;
constexpr int kFirstNonSuccessStatus = 300;

// One song of the list, as a worker takes it up.
struct SongTask {
  int index = 0;
  int count = 0;
  std::int64_t id = 0;
  Text line;
  Text targetPath;
  Text nameKey;  // its place in the queue of its file name
};

// The observer's calls one at a time, whichever worker makes them.
class SerialObserver {
 public:
  explicit SerialObserver(RunObserver& observer) : observer_(observer) {}
  void Started(const SongTask& song) {
    const std::lock_guard lock(mutex_);
    observer_.SongStarted(song.index, song.count, song.line);
  }
  void Progress(int index, std::int32_t total, std::int32_t done) {
    const std::lock_guard lock(mutex_);
    observer_.SongProgress(index, total, done);
  }
  void Ended(int index, const SongResult& result) {
    const std::lock_guard lock(mutex_);
    observer_.SongEnded(index, result);
  }
  bool ShouldStop() {
    const std::lock_guard lock(mutex_);
    return observer_.ShouldStop();
  }

 private:
  std::mutex mutex_;
  RunObserver& observer_;
};

// The album pictures of the run, for every worker. One lock covers a picture's fetch as well, so that
// two songs of one album fetch its picture once.
class SharedPictures {
 public:
  Bytes Picture(const Text& url) {
    const std::lock_guard lock(mutex_);
    return pictures_.Picture(url);
  }

 private:
  std::mutex mutex_;
  AlbumPictures pictures_;
};

// Leaves a song's place in the queue of its name however the song ends.
class TurnHeld {
 public:
  TurnHeld(NameTurns& turns, const Text& key, int index) : turns_(turns), key_(key), index_(index) {}
  ~TurnHeld() { turns_.Leave(key_, index_); }
  TurnHeld(const TurnHeld&) = delete;
  TurnHeld& operator=(const TurnHeld&) = delete;

 private:
  NameTurns& turns_;
  const Text& key_;
  const int index_;
};

SongResult Failed(SongFailure failure, int httpStatus = 0) {
  return SongResult{SongResult::Kind::kFailed, failure, httpStatus};
}

bool IsSuccess(int status) { return status >= kFirstSuccessStatus && status < kFirstNonSuccessStatus; }

// A media URL that the downloader refuses outright fails the same way every time.
bool IsHttpUrl(const Text& url) {
  return StartsWithIgnoringAsciiCase(url, "http://") || StartsWithIgnoringAsciiCase(url, "https://");
}

// What one try at a song came to, with the Retry-After of the answer that failed it.
struct SongTry {
  SongResult result;
  std::string retryAfter;
  bool mayRetry = true;
};

// The steps of the window's run for one song: the resolver, the skip of an existing file, SaveSong.
SongTry TrySong(const SongTask& song, const Text& resolverHost, FileDownloader& downloader,
                AnswerReader& reader, SerialObserver& observer, const BeforeNaming& beforeNaming) {
  // Any other id would ask for another song's media.
  if (song.id == kUnusableSongId) {
    if (PathExists(song.targetPath))
      return {SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0}, {}};
    return {Failed(SongFailure::kUnusableId), {}};
  }
  ResolverReply reply = AskResolver(resolverHost, song.id);
  if (PathExists(song.targetPath)) return {SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0}, {}};

  // The answer is JSON, hence UTF-8. One that is not JSON gives no media URL, and only a whole one is
  // read: the part of an answer that broke off may still parse.
  const bool whole = reply.bodyEnd == BodyEnd::kWhole;
  const bool answered = whole && !reply.body.empty();
  Text mediaUrl;
  if (whole) {
    const std::optional<Text> answerUrl = reader.MediaUrlOf(TextOfUtf8Body(std::move(reply.body)));
    if (!answerUrl) return {Failed(SongFailure::kUnreadAnswer), {}};
    mediaUrl = UrlForRequest(*answerUrl);
  }
  if (mediaUrl.empty()) {
    if (reply.httpStatus != 0 && !IsSuccess(reply.httpStatus)) {
      return {Failed(SongFailure::kResolverFailed, reply.httpStatus), reply.retryAfter};
    }
    // An answer past the size bound comes back as large however often it is asked for.
    if (reply.bodyEnd == BodyEnd::kPastBound) return {Failed(SongFailure::kResolverTooLarge), {}};
    // One that broke off is a broken connection, however it was framed.
    if (reply.bodyEnd == BodyEnd::kBroken) return {Failed(SongFailure::kConnection), {}};
    // No body at all: no connection, or one that broke before the answer.
    if (!answered) return {Failed(SongFailure::kResolverFailed), {}};
    return {Failed(SongFailure::kNoMediaAddress), {}};
  }
  const ProgressCallback progress = [&observer, &song](std::int32_t total, std::int32_t done, std::int32_t,
                                                       std::int32_t) {
    observer.Progress(song.index, total, done);
  };
  SongResult result = SaveSong(downloader, mediaUrl, song.targetPath, progress, beforeNaming);
  // A file that appeared under the name meanwhile is there for the user all the same.
  if (result.kind == SongResult::Kind::kFailed && PathExists(song.targetPath)) {
    return {SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0}, {}};
  }
  // A refused scheme is no failure that may pass, whatever the downloader made of it.
  return {result, result.failure == SongFailure::kHttpStatus ? downloader.LastRetryAfter() : std::string(),
          IsHttpUrl(mediaUrl)};
}

class Run {
 public:
  Run(WindowOperations& window, const Text& resolverHost, const Text& folder, const RunSongsOptions& options,
      RunObserver& observer, const RunExtras& extras)
      : window_(window),
        resolverHost_(resolverHost),
        folder_(folder),
        options_(options),
        extras_(extras),
        observer_(observer) {}

  RunSummary Go() {
    count_ = window_.ListCount();
    const int workers = std::clamp(options_.jobs, 1, kMostJobs);
    JsonDocument document;  // the engine runs on this thread only: it reads every worker's answers
    reader_.ExpectWorkers(workers);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) {
      try {
        threads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // The system gives no more threads: the run goes on with those it has.
        for (int missing = i; missing < workers; ++missing) reader_.WorkerEnded();
        break;
      }
    }
    reader_.ServeUntilDone([&document](const Text& answer) {
      (void)document.Parse(answer);  // an answer that is not JSON leaves the document null
      return document.GetText(kMediaUrlMember);
    });
    for (std::thread& thread : threads) thread.join();
    RunSummary summary = std::move(ended_);
    summary.takenUp = takenUp_.load();
    // Songs end in whatever order their workers finish them.
    std::sort(summary.failedSongs.begin(), summary.failedSongs.end(),
              [](const FailedSong& a, const FailedSong& b) { return a.index < b.index; });
    // An interrupted run writes it too: it lists the songs that are there.
    if (extras_.playlistFile && !WriteListPlaylist(window_, folder_, extras_.records)) {
      summary.playlistFileFailed = true;
    }
    return summary;
  }

 private:
  // Takes up songs in list order until none is left or the run is told to stop.
  void Work() {
    try {
      FileDownloader downloader;
      std::mt19937 random(std::random_device{}());
      while (const std::optional<SongTask> song = NextSong()) {
        SongResult result = TakeUp(*song, downloader, random);
        {
          const std::lock_guard lock(endedMutex_);
          ended_.Add(song->index, song->line, result);
        }
        observer_.Ended(song->index, result);
      }
    } catch (const std::bad_alloc&) {
      // Memory ran out outside any one song's data: this worker ends, and the others go on.
    }
    reader_.WorkerEnded();
  }

  std::optional<SongTask> NextSong() {
    const std::lock_guard lock(listMutex_);
    if (next_ >= count_ || stopping_ || observer_.ShouldStop()) {
      stopping_ = true;
      return std::nullopt;
    }
    SongTask song;
    song.index = next_;
    song.count = count_;
    song.id = window_.ListItemValue(song.index);
    song.line = window_.ListItemText(song.index);
    song.targetPath = SongTargetPath(folder_, song.line);
    // The name is taken here, under the lock that hands out the songs, so that the songs of one name
    // take their turns in list order, whichever worker goes on first.
    song.nameKey = names_.Join(song.targetPath, song.index);
    ++next_;
    ++takenUp_;
    return song;
  }

  SongResult TakeUp(const SongTask& song, FileDownloader& downloader, std::mt19937& random) {
    const TurnHeld held(names_, song.nameKey, song.index);
    observer_.Started(song);
    if (!names_.WaitTurn(song.nameKey, song.index, [this] { return observer_.ShouldStop(); })) {
      return Failed(SongFailure::kInterrupted);
    }
    try {
      return TryUntilDone(song, downloader, random);
    } catch (const std::bad_alloc&) {
      // What ran out of memory was the song's own data: too large for this machine.
      return Failed(SongFailure::kTooLarge);
    }
  }

  SongResult TryUntilDone(const SongTask& song, FileDownloader& downloader, std::mt19937& random) {
    std::uniform_real_distribution<double> spread(0.0, 1.0);
    for (int tries = 1;; ++tries) {
      SongTry attempt = TrySong(song, resolverHost_, downloader, reader_, observer_, TagWriter(song.index));
      attempt.result.tries = tries;
      if (attempt.result.kind != SongResult::Kind::kFailed) return attempt.result;
      if (observer_.ShouldStop()) return Interrupted(tries);
      const RetryChoice choice =
          ChooseRetry(attempt.result, attempt.retryAfter, tries, options_.retries,
                      std::chrono::system_clock::now(), options_.jitter ? options_.jitter() : spread(random));
      if (!choice.again || !attempt.mayRetry) return attempt.result;
      if (!Wait(choice.wait)) return Interrupted(tries);
    }
  }

  // The song's tag, when tags are asked for and the fetch read the song's record.
  BeforeNaming TagWriter(int index) {
    const SongRecords* records = extras_.records;
    if (!extras_.tags || records == nullptr || static_cast<std::size_t>(index) >= records->songs.size()) {
      return {};
    }
    return SongTagWriter(
        records->songs[static_cast<std::size_t>(index)],
        [this](const Text& url) { return pictures_.Picture(url); },
        [this] { return observer_.ShouldStop(); });
  }

  static SongResult Interrupted(int tries) {
    SongResult result = Failed(SongFailure::kInterrupted);
    result.tries = tries;
    return result;
  }

  bool Wait(std::chrono::milliseconds wait) {
    if (options_.wait) return options_.wait(wait);
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      if (observer_.ShouldStop()) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          kStopCheckInterval, end - std::chrono::steady_clock::now()));
    }
    return !observer_.ShouldStop();
  }

  WindowOperations& window_;
  const Text& resolverHost_;
  const Text folder_;
  const RunSongsOptions& options_;
  const RunExtras& extras_;
  SerialObserver observer_;
  SharedPictures pictures_;
  AnswerReader reader_;
  NameTurns names_;

  std::mutex listMutex_;  // the window's list, and the place in it
  int count_ = 0;
  int next_ = 0;
  bool stopping_ = false;

  std::atomic<int> takenUp_{0};
  std::mutex endedMutex_;
  RunSummary ended_;  // the songs' ends, counted as they come
};

}  // namespace

RunSummary RunSongs(WindowOperations& window, const Text& resolverHost, const RunSongsOptions& options,
                    RunObserver& observer, const RunExtras& extras) {
  if (window.Caption(Control::按钮2) != AnsiText(kReadyCaption)) return {};
  const Text folder = window.BrowseForFolder(AnsiText(kFolderBrowserTitle));
  if (folder.empty()) return {};
  return Run(window, resolverHost, folder, options, observer, extras).Go();
}

}  // namespace velbrook
