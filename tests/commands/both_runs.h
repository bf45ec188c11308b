#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands/fetch_song_list.h"
#include "commands/program_state.h"
#include "commands/run_downloads.h"
#include "commands/run_songs.h"
#include "tests/commands/fake_window.h"

namespace velbrook::test {

// The runs that take up a fetched list: the window's, one song at a time, and the command line's,
// one and four at a time.
enum class Front { kWindow, kOneAtATime, kFourAtATime };
inline constexpr Front kFronts[] = {Front::kWindow, Front::kOneAtATime, Front::kFourAtATime};

inline const char* FrontName(Front front) {
  switch (front) {
    case Front::kWindow:
      return "the window's run";
    case Front::kOneAtATime:
      return "the command line's run with -j 1";
    case Front::kFourAtATime:
      return "the command line's run with -j 4";
  }
  return "?";
}

// What became of each song that ended, by list index.
class EndedSongs : public RunObserver {
 public:
  void SongEnded(int index, const SongResult& result) override { results[index] = result; }
  std::map<int, SongResult> results;
};

// A fresh folder of its own in the temporary folder, removed with all it holds when it goes.
class RunFolder {
 public:
  RunFolder() {
    static std::atomic<int> made{0};
    path_ = std::filesystem::temp_directory_path() /
            ("velbrook-runs-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~RunFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  RunFolder(RunFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  RunFolder& operator=(RunFolder&&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct RunRecord {
  RunSummary summary;
  std::map<int, SongResult> results;
  std::vector<std::string> messages;  // the window's message box, in UTF-8
  RunFolder runFolder;
  std::filesystem::path folder = runFolder.Path();
  int waits = 0;  // the command line's waits before a retry
};

// Fetches the playlist from `playlistHost` into a window whose folder is fresh and runs it with
// `resolver` through `front`; a retry's wait passes at once.
inline RunRecord RunThrough(Front front, const std::string& playlistHost, const std::string& playlistId,
                            const SongResolver& resolver, int retries = 0) {
  RunRecord record;
  FakeWindow window(playlistId, record.folder.string());
  if (FetchSongList(window, playlistHost).listed == 0) return record;
  EndedSongs ended;
  if (front == Front::kWindow) {
    ProgramState state;
    record.summary = RunDownloads(window, state, resolver, &ended);
  } else {
    RunSongsOptions options;
    options.jobs = front == Front::kOneAtATime ? 1 : 4;
    options.retries = retries;
    std::atomic<int> waits{0};
    options.wait = [&waits](std::chrono::milliseconds) {
      ++waits;
      return true;
    };
    options.jitter = [] { return 0.0; };
    record.summary = RunSongs(window, resolver, options, ended);
    record.waits = waits.load();
  }
  record.results = ended.results;
  for (const Text& message : window.messages) record.messages.push_back(TextToUtf8(message));
  return record;
}

inline std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace velbrook::test
