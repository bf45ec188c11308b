#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/text.h"
#include "commands/song_result.h"

namespace velbrook {

// How a run is shown on stderr.
struct ReportStyle {
  // On a terminal: one line redrawn in place, with a line of its own for each failure. Elsewhere
  // (a file, a pipe, a log): one line per song.
  bool terminal = false;
  bool quiet = false;        // failures and the summary only
  std::size_t columns = 80;  // the terminal's width
  // Songs under way at once. Above 1, a terminal shows a line per song under way and a total line.
  int jobs = 1;
  // The songs the run takes up, which the total line counts; 0 for every song of the list.
  int songs = 0;
};

// Why a song failed, in words for the user.
std::string FailureReason(const SongResult& result);

// Follows a run for the command line: writes the progress and the per-song lines to `write`, tells
// the run to stop once `stopRequested` says so, and counts what became of the songs. Its calls come
// one at a time; several songs may be under way between them.
class ProgressReport : public RunObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Writer = std::function<void(const std::string&)>;

  // The terminal line is redrawn at most this often.
  static constexpr std::chrono::milliseconds kRedrawInterval{100};

  ProgressReport(
      Writer write, ReportStyle style, std::function<bool()> stopRequested,
      Clock clock = [] { return std::chrono::steady_clock::now(); });

  void SongStarted(int index, int count, const Text& line) override;
  void SongProgress(int index, std::int32_t total, std::int32_t done) override;
  void SongEnded(int index, const SongResult& result) override;
  bool ShouldStop() override { return stopRequested_(); }

  // Clears the progress line and writes the summary of a run over `songCount` songs: saved, skipped,
  // failed, not tried (`notTried`, when a run ended early) and how far it came if it was interrupted.
  void Finish(int songCount, bool interrupted, int notTried = 0);

  // The songs the run takes up, when they are known only once it starts (ReportStyle::songs).
  void SetSongs(int songs) { style_.songs = songs; }

  // Clears the progress line and writes `summary` (without its line feed) in place of Finish's.
  void WriteSummary(const std::string& summary);

  int Saved() const { return saved_; }
  int Skipped() const { return skipped_; }
  int Failed() const { return failed_; }

 private:
  struct InFlight {
    std::string line;
    std::chrono::steady_clock::time_point start;
    std::int32_t total = 0;
    std::int32_t done = 0;
  };

  void Draw();
  // The line of one song: its number, its list line, its bytes of the total, its rate and time left.
  std::string SongLine(int index, const InFlight& song, std::chrono::steady_clock::time_point now) const;
  std::string TotalLine(std::chrono::steady_clock::time_point now) const;
  void ClearLine();
  void WriteLine(const std::string& line);

  Writer write_;
  ReportStyle style_;
  std::function<bool()> stopRequested_;
  Clock clock_;

  int count_ = 0;
  int saved_ = 0;
  int skipped_ = 0;
  int failed_ = 0;

  std::map<int, InFlight> inFlight_;  // by list index
  std::uint64_t endedBytes_ = 0;      // received by the songs that have ended
  std::optional<std::chrono::steady_clock::time_point> runStart_;

  std::chrono::steady_clock::time_point lastDraw_;
  bool drawn_ = false;
  std::size_t shownColumns_ = 0;  // of the one progress line now on the terminal
  std::size_t shownLines_ = 0;    // of the block of lines now on the terminal
};

}  // namespace velbrook
