#include "commands/run_songs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/ascii_text.h"
#include "base/local_file.h"
#include "commands/album_pictures.h"
#include "commands/command_texts.h"
#include "commands/request_url.h"
#include "commands/resolver_request.h"
#include "commands/save_song.h"
#include "commands/song_file_name.h"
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

// The file names that songs under way are writing. A song whose name is taken waits until the song
// that holds it has ended, so that the later of two songs of one name finds the earlier's file.
class NamesInUse {
 public:
  // Takes `path` for the song and gives the key to release it by; nullopt when the run is told to
  // stop while it waits.
  std::optional<Text> Take(const Text& path, SerialObserver& observer) {
    Text key = Key(path);
    std::unique_lock lock(mutex_);
    while (names_.count(key) > 0) {
      released_.wait_for(lock, kStopCheckInterval);
      if (names_.count(key) > 0) {
        lock.unlock();
        const bool stop = observer.ShouldStop();
        lock.lock();
        if (stop) return std::nullopt;
      }
    }
    names_.insert(key);
    return key;
  }

  // Allocates nothing, so that it can run on every way out of a song.
  void Release(const Text& key) noexcept {
    {
      const std::lock_guard lock(mutex_);
      names_.erase(key);
    }
    released_.notify_all();
  }

 private:
  // Names that differ only in the case of ASCII letters are one file where the file system ignores
  // case.
  static Text Key(Text path) {
    std::transform(path.begin(), path.end(), path.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return path;
  }

  std::mutex mutex_;
  std::condition_variable released_;
  std::set<Text> names_;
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

// Gives a taken name back however the song ends.
class NameHeld {
 public:
  NameHeld(NamesInUse& names, const Text& key) : names_(names), key_(key) {}
  ~NameHeld() { names_.Release(key_); }
  NameHeld(const NameHeld&) = delete;
  NameHeld& operator=(const NameHeld&) = delete;

 private:
  NamesInUse& names_;
  const Text& key_;
};

// Reads the media address out of a resolver's answer on the thread that owns the script engine, for
// workers that cannot run it themselves. The owning thread serves the requests while it waits for
// the workers to end.
class AnswerReader {
 public:
  // On a worker: the answer's media member, read on the owning thread.
  Text MediaUrlOf(Text answer) {
    std::promise<Text> reply;
    std::future<Text> result = reply.get_future();
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back({std::move(answer), std::move(reply)});
    }
    wake_.notify_all();
    return result.get();
  }

  // Before the workers start: how many will end.
  void ExpectWorkers(int workers) {
    const std::lock_guard lock(mutex_);
    workersLeft_ = workers;
  }

  // On the owning thread: serves requests until every expected worker has ended.
  void ServeUntilDone(JsonDocument& document) {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return !requests_.empty() || workersLeft_ == 0; });
      if (requests_.empty()) return;
      Request request = std::move(requests_.front());
      requests_.pop_front();
      lock.unlock();
      try {
        (void)document.Parse(request.answer);
        request.reply.set_value(document.GetText(kMediaUrlMember));
      } catch (const std::bad_alloc&) {
        request.reply.set_value(Text());  // an answer too large to read has no address
      }
      lock.lock();
    }
  }

  void WorkerEnded() {
    {
      const std::lock_guard lock(mutex_);
      --workersLeft_;
    }
    wake_.notify_all();
  }

 private:
  struct Request {
    Text answer;
    std::promise<Text> reply;
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> requests_;
  int workersLeft_ = 0;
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
  ResolverReply reply = AskResolver(resolverHost, song.id);
  if (PathExists(song.targetPath)) return {SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0}, {}};

  // The answer is JSON, hence UTF-8. One that is not JSON gives no media URL.
  const bool answered = !reply.body.empty();
  const Text mediaUrl = UrlForRequest(reader.MediaUrlOf(TextOfUtf8Body(std::move(reply.body))));
  if (mediaUrl.empty()) {
    if (reply.httpStatus != 0 && !IsSuccess(reply.httpStatus)) {
      return {Failed(SongFailure::kResolverFailed, reply.httpStatus), reply.retryAfter};
    }
    // An answer past the size bound comes back as large however often it is asked for.
    if (reply.tooLarge) return {Failed(SongFailure::kNoMediaAddress), {}};
    if (reply.cutShort) return {Failed(SongFailure::kShortBody), {}};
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
    reader_.ServeUntilDone(document);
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
    song.index = next_++;
    song.count = count_;
    song.id = window_.ListItemValue(song.index);
    song.line = window_.ListItemText(song.index);
    song.targetPath = SongTargetPath(folder_, song.line);
    ++takenUp_;
    return song;
  }

  SongResult TakeUp(const SongTask& song, FileDownloader& downloader, std::mt19937& random) {
    observer_.Started(song);
    const std::optional<Text> name = names_.Take(song.targetPath, observer_);
    if (!name) return Failed(SongFailure::kInterrupted);
    const NameHeld held(names_, *name);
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
  NamesInUse names_;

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
