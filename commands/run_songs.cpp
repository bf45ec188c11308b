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
#include "commands/resolver_answer.h"
#include "commands/resolver_request.h"
#include "commands/resolver_watch.h"
#include "commands/save_song.h"
#include "commands/song_file_name.h"
#include "commands/song_id.h"
#include "commands/song_lyrics.h"
#include "commands/staging_file.h"
#include "commands/window_operations.h"
#include "download/file_downloader.h"
#include "json/json_document.h"

namespace velbrook {
namespace {

constexpr std::chrono::milliseconds kStopCheckInterval{100};

// One song of the list, as a worker takes it up.
struct SongTask {
  int index = 0;    // in the list
  int ordinal = 0;  // in the run: the list order of the songs it takes up
  int count = 0;
  std::int64_t id = 0;
  Text line;
  Text file;  // relative to the folder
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

// A media URL that the downloader refuses outright fails the same way every time.
bool IsHttpUrl(const Text& url) {
  return StartsWithIgnoringAsciiCase(url, "http://") || StartsWithIgnoringAsciiCase(url, "https://");
}

// What one try at a song came to, with the Retry-After of the answer that failed it and whether the
// try reached the resolver (nullopt: it asked none).
struct SongTry {
  SongResult result;
  std::string retryAfter;
  bool mayRetry = true;
  std::optional<ResolverContact> contact = std::nullopt;
};

// The steps of the window's run for one song: the resolver, the skip of an existing file, SaveSong,
// and the song's lyrics beside it.
SongTry TrySong(const SongTask& song, const SongResolver& resolver, FileDownloader& downloader,
                AnswerReader& reader, SerialObserver& observer, const BeforeNaming& beforeNaming,
                SongLyrics& lyrics) {
  // Any other id would ask for another song's media.
  if (song.id == kUnusableSongId) {
    if (PathExists(song.targetPath))
      return {SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0}, {}};
    return {Failed(SongFailure::kUnusableId), {}};
  }
  ResolverReply reply = AskResolver(resolver.urlTemplate, song.id, resolver.bitRate);
  const ResolverContact contact = ContactOf(reply);
  if (PathExists(song.targetPath)) {
    return {SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0}, {}, true, contact};
  }
  const bool serviceLink = resolver.urlTemplate.IsServiceLink();
  const ResolverOutcome outcome = ReadResolverReply(
      std::move(reply), [&reader](Text answer) { return reader.MediaUrlOf(std::move(answer)); }, serviceLink);
  if (outcome.mediaUrl.empty()) {
    return {Failed(outcome.failure, outcome.httpStatus), outcome.retryAfter, true, contact};
  }
  const ProgressCallback progress = [&observer, &song](std::int32_t total, std::int32_t done, std::int32_t,
                                                       std::int32_t) {
    observer.Progress(song.index, total, done);
  };
  // A file in a subfolder that cannot be made cannot be written.
  if (!MakeFoldersFor(song.targetPath)) return {Failed(SongFailure::kWriteFailed), {}, false, contact};
  SongResult result = SaveSong(downloader, outcome.mediaUrl, song.targetPath, progress, beforeNaming);
  // Lyrics that cannot be written leave the song without them, as a song that has none.
  if (result.kind == SongResult::Kind::kSaved) (void)lyrics.WriteBeside(song.targetPath);
  // A file that appeared under the name meanwhile is there for the user all the same.
  if (result.kind == SongResult::Kind::kFailed && PathExists(song.targetPath)) {
    return {SongResult{SongResult::Kind::kSkipped, SongFailure::kNone, 0}, {}, true, contact};
  }
  if (serviceLink && IsMembersPage(result.failure, downloader.LastContentType())) {
    result.failure = SongFailure::kMembersOnly;
  }
  // A refused scheme is no failure that may pass, whatever the downloader made of it.
  return {result, result.failure == SongFailure::kHttpStatus ? downloader.LastRetryAfter() : std::string(),
          IsHttpUrl(outcome.mediaUrl), contact};
}

// Records a song's resolver step with the run's early end once: as soon as a try reached the
// resolver, or else as the song ends, with its last try's contact.
class ContactRecord {
 public:
  ContactRecord(ResolverWatch& watch, int index) : watch_(watch), index_(index) {}
  ~ContactRecord() {
    if (!recorded_) watch_.Record(index_, last_);
  }
  ContactRecord(const ContactRecord&) = delete;
  ContactRecord& operator=(const ContactRecord&) = delete;

  void Tried(std::optional<ResolverContact> contact) {
    last_ = contact;
    if (recorded_ || contact != ResolverContact::kReached) return;
    watch_.Record(index_, contact);
    recorded_ = true;
  }

 private:
  ResolverWatch& watch_;
  const int index_;
  std::optional<ResolverContact> last_;
  bool recorded_ = false;
};

class Run {
 public:
  Run(WindowOperations& window, const SongResolver& resolver, const Text& folder,
      const RunSongsOptions& options, RunObserver& observer, const RunExtras& extras)
      : window_(window),
        resolver_(resolver),
        folder_(folder),
        options_(options),
        extras_(extras),
        observer_(observer),
        order_(RunOrder(window, options)),
        watch_(static_cast<int>(order_.size())) {}

  RunSummary Go() {
    listCount_ = window_.ListCount();
    count_ = static_cast<int>(order_.size());
    const int workers = std::clamp(options_.jobs, 1, kMostJobs);
    JsonDocument document;  // the engine runs on this thread only: it reads every worker's answers
    document_ = &document;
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
    reader_.ServeUntilDone([&document](const Text& answer) { return MediaUrlOfJson(document, answer); });
    for (std::thread& thread : threads) thread.join();
    RunSummary summary = std::move(ended_);
    summary.takenUp = takenUp_.load() - abandoned_.load();
    // Songs end in whatever order their workers finish them.
    std::sort(summary.failedSongs.begin(), summary.failedSongs.end(),
              [](const FailedSong& a, const FailedSong& b) { return a.index < b.index; });
    summary.earlyEnd = watch_.End();
    if (summary.earlyEnd != EarlyEnd::kNone) summary.notTried = count_ - summary.takenUp;
    // An interrupted run writes it too: it lists the songs that are there.
    if (extras_.playlistFile && !WriteListPlaylist(window_, folder_, extras_.records, options_.fileName)) {
      summary.playlistFileFailed = true;
    }
    return summary;
  }

 private:
  // The items the run takes up, by list index.
  static std::vector<int> RunOrder(const WindowOperations& window, const RunSongsOptions& options) {
    std::vector<int> order;
    const int count = window.ListCount();
    if (!options.items) {
      for (int i = 0; i < count; ++i) order.push_back(i);
      return order;
    }
    for (const int index : *options.items) {
      if (index >= 0 && index < count) order.push_back(index);
    }
    return order;
  }

  // Takes up songs in list order until none is left or the run is told to stop.
  void Work() {
    try {
      FileDownloader downloader;
      std::mt19937 random(std::random_device{}());
      while (const std::optional<SongTask> song = NextSong()) {
        SongResult result = TakeUp(*song, downloader, random);
        // A song that a run of one song at a time would not have taken up is not tried, whatever
        // it came to, unless it was saved: that cannot be undone. Whether it is, the songs before it
        // tell, down to the last that is still asking the resolver.
        const bool saved = result.kind == SongResult::Kind::kSaved;
        if (!saved) (void)watch_.AwaitSongsBefore(song->ordinal, [this] { return observer_.ShouldStop(); });
        if (!saved && watch_.IsPastEnd(song->ordinal)) {
          result = Failed(SongFailure::kNotTried);
          ++abandoned_;
        } else {
          const std::lock_guard lock(endedMutex_);
          ended_.Add(song->index, song->line, result);
        }
        if (options_.songEnded) options_.songEnded(song->index, song->file, result);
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
    song.ordinal = next_;
    song.index = order_[static_cast<std::size_t>(next_)];
    song.count = listCount_;
    song.id = window_.ListItemValue(song.index);
    song.line = window_.ListItemText(song.index);
    song.file = options_.fileName ? options_.fileName(song.index) : Text();
    if (song.file.empty()) song.file = SongFileStem(song.line) + kSongExtension;
    song.targetPath = folder_ + "/" + song.file;
    if (!watch_.MayTakeUp(song.ordinal, song.id != kUnusableSongId,
                          [this] { return observer_.ShouldStop(); })) {
      stopping_ = true;
      return std::nullopt;
    }
    // The name is taken here, under the lock that hands out the songs, so that the songs of one name
    // take their turns in list order, whichever worker goes on first.
    try {
      song.nameKey = names_.Join(song.targetPath, song.ordinal);
    } catch (const std::bad_alloc&) {
      watch_.Record(song.ordinal, std::nullopt);  // the songs after it must not wait for it
      throw;
    }
    ++next_;
    ++takenUp_;
    return song;
  }

  SongResult TakeUp(const SongTask& song, FileDownloader& downloader, std::mt19937& random) {
    const TurnHeld held(names_, song.nameKey, song.ordinal);
    observer_.Started(song);
    // The song's resolver step, as the early end of the run counts it; recorded on every way out.
    ContactRecord contact(watch_, song.ordinal);
    if (!names_.WaitTurn(song.nameKey, song.ordinal, [this, &song] { return Abandons(song.ordinal); })) {
      return Failed(SongFailure::kInterrupted);
    }
    try {
      return TryUntilDone(song, downloader, random, contact);
    } catch (const std::bad_alloc&) {
      // What ran out of memory was the song's own data: too large for this machine.
      return Failed(SongFailure::kTooLarge);
    }
  }

  SongResult TryUntilDone(const SongTask& song, FileDownloader& downloader, std::mt19937& random,
                          ContactRecord& contact) {
    std::uniform_real_distribution<double> spread(0.0, 1.0);
    SongLyrics lyrics = LyricsOf(song.id);
    for (int tries = 1;; ++tries) {
      SongTry attempt =
          TrySong(song, resolver_, downloader, reader_, observer_, TagWriter(song.index, lyrics), lyrics);
      contact.Tried(attempt.contact);
      attempt.result.tries = tries;
      if (attempt.result.kind != SongResult::Kind::kFailed) return attempt.result;
      if (Abandons(song.ordinal)) return Interrupted(tries);
      const RetryChoice choice =
          ChooseRetry(attempt.result, attempt.retryAfter, tries, options_.retries,
                      std::chrono::system_clock::now(), options_.jitter ? options_.jitter() : spread(random));
      if (!choice.again || !attempt.mayRetry) return attempt.result;
      if (!Wait(choice.wait, song.ordinal)) return Interrupted(tries);
    }
  }

  // Whether the song under way (by its ordinal) is to be given up: the run is told to stop, or ends
  // before the song.
  bool Abandons(int ordinal) { return observer_.ShouldStop() || watch_.IsPastEnd(ordinal); }

  // The song's tag with its lyrics, when tags are asked for and the fetch read the song's record.
  BeforeNaming TagWriter(int index, SongLyrics& lyrics) {
    const SongRecords* records = extras_.records;
    if (!extras_.tags || records == nullptr || static_cast<std::size_t>(index) >= records->songs.size()) {
      return {};
    }
    return SongTagWriter(
        records->songs[static_cast<std::size_t>(index)],
        [this](const Text& url) { return pictures_.Picture(url); }, [this] { return observer_.ShouldStop(); },
        [&lyrics] { return lyrics.Get(); });
  }

  // The song's lyrics, whose answers the engine reads on the run's own thread.
  SongLyrics LyricsOf(std::int64_t songId) {
    return SongLyrics(extras_.lyrics, std::to_string(songId), [this](const Text& answer) {
      std::optional<LyricAnswerValues> values;
      if (!reader_.RunOnOwner([this, &answer, &values] { values = ReadLyricAnswer(*document_, answer); }))
        return std::optional<LyricAnswerValues>();
      return values;
    });
  }

  static SongResult Interrupted(int tries) {
    SongResult result = Failed(SongFailure::kInterrupted);
    result.tries = tries;
    return result;
  }

  bool Wait(std::chrono::milliseconds wait, int ordinal) {
    if (watch_.IsPastEnd(ordinal)) return false;
    if (options_.wait) return options_.wait(wait);
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
      if (Abandons(ordinal)) return false;
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          kStopCheckInterval, end - std::chrono::steady_clock::now()));
    }
    return !Abandons(ordinal);
  }

  WindowOperations& window_;
  const SongResolver& resolver_;
  const Text folder_;
  const RunSongsOptions& options_;
  const RunExtras& extras_;
  SerialObserver observer_;
  SharedPictures pictures_;
  AnswerReader reader_;
  JsonDocument* document_ = nullptr;  // the engine of the run's own thread, for the jobs it runs
  NameTurns names_;
  const std::vector<int> order_;  // the list indices of the songs to take up, by ordinal
  ResolverWatch watch_;           // by ordinal

  std::mutex listMutex_;  // the window's list, and the place in the run's order
  int listCount_ = 0;
  int count_ = 0;  // songs in the run
  int next_ = 0;   // the next ordinal
  bool stopping_ = false;

  std::atomic<int> takenUp_{0};
  std::atomic<int> abandoned_{0};  // taken up, then found past the run's early end
  std::mutex endedMutex_;
  RunSummary ended_;  // the songs' ends, counted as they come
};

}  // namespace

RunSummary RunSongs(WindowOperations& window, const SongResolver& resolver, const RunSongsOptions& options,
                    RunObserver& observer, const RunExtras& extras) {
  if (window.Caption(Control::按钮2) != AnsiText(kReadyCaption)) return {};
  const Text folder = window.BrowseForFolder(AnsiText(kFolderBrowserTitle));
  if (folder.empty()) return {};
  return Run(window, resolver, folder, options, observer, extras).Go();
}

RunSummary RunSongs(WindowOperations& window, const Text& resolverHost, const RunSongsOptions& options,
                    RunObserver& observer, const RunExtras& extras) {
  return RunSongs(window, SongResolver{ResolverTemplate::ForHost(resolverHost)}, options, observer, extras);
}

}  // namespace velbrook
