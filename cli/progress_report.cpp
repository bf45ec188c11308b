/*
 * Turns the events of a song run into text passed to the writer given at construction.
 * SongStarted, SongProgress and SongEnded keep a map of the songs under way, keyed by list index,
 * and count saved, skipped and failed songs. Draw redraws the terminal progress at most once per
 * kRedrawInterval: a single line when one job runs, or a block with a line per song plus a total
 * line. ClearLine erases that progress before WriteLine, WriteSummary or Finish write a lasting
 * line, so the two never share a row.
 */
#include "cli/progress_report.h"

#include <cmath>
#include <string>
#include <utility>

#include "cli/terminal_text.h"

namespace velbrook {
namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
// Below this much time the rate says more about the first packet than about the song.
constexpr std::chrono::milliseconds kShortestRateWindow{200};

}  // namespace

// kNone, and any value not named below, ends in "unknown failure".
std::string FailureReason(const SongResult& result) {
  switch (result.failure) {
    case SongFailure::kNoMediaAddress:
      return "no media address from the resolver";
    case SongFailure::kHttpStatus:
      return std::string("the media server answered HTTP ") + std::to_string(result.httpStatus);
    case SongFailure::kConnection:
      return "the connection failed or broke";
    case SongFailure::kShortBody:
      return "the body was shorter than announced";
    case SongFailure::kWriteFailed:
      return "the file could not be written";
    case SongFailure::kErrorPage:
      return "the media server sent a web page, not a song";
    case SongFailure::kTooLarge:
      return "the body was too large for a song";
    case SongFailure::kEmpty:
      return "the media server sent nothing";
    case SongFailure::kNotMoved:
      return "the file could not take its name";
    case SongFailure::kInterrupted:
      return "interrupted";
    case SongFailure::kResolverFailed:
      // A status of 0 means no HTTP answer arrived at all.
      if (result.httpStatus != 0)
        return std::string("the resolver answered HTTP ") + std::to_string(result.httpStatus);
      return "no answer from the resolver";
    case SongFailure::kResolverTooLarge:
      return "the resolver's answer was too large";
    case SongFailure::kTagFailed:
      return "the tag could not be written";
    case SongFailure::kUnusableId:
      return "the song's id is not a whole number within 64 bits";
    case SongFailure::kUnreadAnswer:
      return "the resolver's answer could not be read";
    case SongFailure::kMembersOnly:
      return "the service gives this song only to members; set a resolver (resolver = URL in velbrook.conf, "
             "or "
             "--resolver URL)";
    case SongFailure::kResolverUnknownHost:
      return "the resolver's host name does not resolve";
    case SongFailure::kResolverRefused:
      return "the resolver's address cannot be requested";
    case SongFailure::kNotTried:
      return "not tried: the run ended before it";
    case SongFailure::kNone:
      break;
  }
  return "unknown failure";
}

ProgressReport::ProgressReport(Writer write, ReportStyle style, std::function<bool()> stopRequested,
                               Clock clock)
    : write_(std::move(write)),
      style_(style),
      stopRequested_(std::move(stopRequested)),
      clock_(std::move(clock)) {}

// runStart_ is set only by the first song, so the total rate covers the whole run. A repeated
// index replaces its entry.
void ProgressReport::SongStarted(int index, int count, const Text& line) {
  count_ = count;
  const auto now = clock_();
  if (!runStart_) runStart_ = now;
  inFlight_[index] = InFlight{PrintableLine(line), now, 0, 0};
  Draw();
}

// Progress for an index that has not started, or has already ended, is dropped.
void ProgressReport::SongProgress(int index, std::int32_t total, std::int32_t done) {
  const auto found = inFlight_.find(index);
  if (found == inFlight_.end()) return;
  found->second.total = total;
  found->second.done = done;
  Draw();
}

void ProgressReport::SongEnded(int index, const SongResult& result) {
  std::string word;
  switch (result.kind) {
    case SongResult::Kind::kSaved:
      ++saved_;
      word = "saved";
      break;
    case SongResult::Kind::kSkipped:
      ++skipped_;
      word = "skipped";
      break;
    case SongResult::Kind::kFailed:
      // An abandoned song did not fail: a later run takes it up like any song not yet saved.
      if (result.failure != SongFailure::kInterrupted && result.failure != SongFailure::kNotTried) ++failed_;
      word = result.failure == SongFailure::kInterrupted ? "interrupted" : "failed";
      break;
  }
  std::string line;
  if (const auto found = inFlight_.find(index); found != inFlight_.end()) {
    line = found->second.line;
    // The ended song's bytes move into endedBytes_ so the total line keeps counting them after the
    // entry is erased.
    endedBytes_ += static_cast<std::uint32_t>(found->second.done);
    inFlight_.erase(found);
  }
  const bool failure = result.kind == SongResult::Kind::kFailed &&
                       result.failure != SongFailure::kInterrupted &&
                       result.failure != SongFailure::kNotTried;
  // A song past the end of a run that ended early was never tried as one song at a time goes: it
  // gets no line, as in such a run.
  if (result.failure == SongFailure::kNotTried) {
    // With several jobs the block is redrawn so the song's line leaves it, even though no text is
    // written.
    if (style_.jobs > 1) Draw();
    return;
  }
  // For example, 3 tries gives "failed: <line> (<reason>, after 3 tries)" or "saved: <line> (after
  // 3 tries)".
  const std::string tries =
      result.tries > 1 ? std::string("after ") + std::to_string(result.tries) + " tries" : "";
  if (failure) {
    WriteLine(std::string("failed: ") + line + " (" + FailureReason(result) +
              (tries.empty() ? "" : std::string(", ") + tries) + ")");
  } else if (!style_.quiet && !style_.terminal) {
    WriteLine(word + ": " + line + (tries.empty() ? "" : std::string(" (") + tries + ")"));
  }
  if (style_.jobs > 1) Draw();
}

void ProgressReport::WriteSummary(const std::string& summary) {
  ClearLine();
  write_(summary + "\n");
}

void ProgressReport::Finish(int songCount, bool interrupted, int notTried) {
  // For example, 4 saved, 1 skipped, 0 failed, 2 not tried, interrupted, over 10 songs gives
  // "interrupted after 5 of 10 songs: 4 saved, 1 skipped, 0 failed, 2 not tried".
  std::string summary = std::to_string(saved_) + " saved, " + std::to_string(skipped_) + " skipped, " +
                        std::to_string(failed_) + " failed";
  if (notTried > 0) summary += ", " + std::to_string(notTried) + " not tried";
  if (interrupted) {
    summary = std::string("interrupted after ") + std::to_string(saved_ + skipped_ + failed_) + " of " +
              std::to_string(songCount) + " songs: " + summary;
  }
  WriteSummary(summary);
}

std::string ProgressReport::SongLine(int index, const InFlight& song,
                                     std::chrono::steady_clock::time_point now) const {
  std::string figures = std::string("  ") + ByteAmount(static_cast<std::uint32_t>(song.done));
  if (song.total > 0) figures += std::string(" of ") + ByteAmount(static_cast<std::uint32_t>(song.total));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - song.start);
  // Example: 500000 bytes done after 250 ms is a rate of 2000000 per second. With a total of
  // 1500000, the 1000000 left need 0.5 s, which ceil rounds up to 1 s.
  if (song.done > 0 && elapsed >= kShortestRateWindow) {
    const double rate = song.done / (static_cast<double>(elapsed.count()) / kMillisecondsPerSecond);
    figures += std::string("  ") + ByteAmount(static_cast<std::uint64_t>(rate)) + "/s";
    if (song.total > song.done) {
      figures += std::string("  ") +
                 Duration(static_cast<std::uint64_t>(std::ceil((song.total - song.done) / rate))) + " left";
    }
  }
  const std::string number =
      std::string("[") + std::to_string(index + 1) + "/" + std::to_string(count_) + "] ";
  // The terminal's last column stays free: writing there makes some terminals wrap at once.
  const std::size_t room = style_.columns > 1 ? style_.columns - 1 : 0;
  // The list line gets only the room the number and figures leave. The whole line is then fitted
  // again, for when the fixed parts alone are wider than room.
  const std::size_t fixed = DisplayWidth(number) + DisplayWidth(figures);
  return FitToWidth(number + FitToWidth(song.line, room > fixed ? room - fixed : 0) + figures, room);
}

std::string ProgressReport::TotalLine(std::chrono::steady_clock::time_point now) const {
  const int ended = saved_ + skipped_ + failed_;
  // SetSongs or ReportStyle::songs take precedence over the count from SongStarted, so a run over
  // selected items counts only those.
  const int count = style_.songs > 0 ? style_.songs : count_;
  std::uint64_t bytes = endedBytes_;
  // Songs still under way add the bytes they have received so far.
  for (const auto& [index, song] : inFlight_) bytes += static_cast<std::uint32_t>(song.done);
  std::string text = std::to_string(ended) + " of " + std::to_string(count) + " songs  " + ByteAmount(bytes);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - runStart_.value_or(now));
  if (elapsed >= kShortestRateWindow) {
    const double seconds = static_cast<double>(elapsed.count()) / kMillisecondsPerSecond;
    text += std::string("  ") + ByteAmount(static_cast<std::uint64_t>(static_cast<double>(bytes) / seconds)) +
            "/s";
    // The songs left take as long, on average, as those that have ended.
    if (ended > 0 && ended < count) {
      text += std::string("  ") +
              Duration(static_cast<std::uint64_t>(std::ceil(seconds * (count - ended) / ended))) + " left";
    }
  }
  return FitToWidth(text, style_.columns > 1 ? style_.columns - 1 : 0);
}

void ProgressReport::Draw() {
  // A pipe, a file or a quiet run gets no progress, only the lines SongEnded writes.
  if (!style_.terminal || style_.quiet) return;
  const auto now = clock_();
  // The first draw, and the first after ClearLine erased a block, is never held back because
  // drawn_ is false.
  if (drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  drawn_ = true;

  if (style_.jobs <= 1) {
    if (inFlight_.empty()) return;
    // With one job only the lowest list index under way is shown.
    const auto& [index, song] = *inFlight_.begin();
    const std::string text = SongLine(index, song, now);
    const std::size_t columns = DisplayWidth(text);
    // Blanks cover what is left of a longer line before it.
    const std::size_t blanks = shownColumns_ > columns ? shownColumns_ - columns : 0;
    // The line starts with a carriage return, and blanks cover what is left of a longer line, so
    // each redraw overwrites the last without adding a row.
    write_(std::string("\r") + text + std::string(blanks, ' '));
    shownColumns_ = columns;
    return;
  }
  // The block is rewritten whole in one write: back to its first line, everything below erased, then
  // a line per song under way and the total line, the cursor staying at the end of the last.
  std::string block = shownLines_ > 1 ? std::string("\r\x1b[") + std::to_string(shownLines_ - 1) + "A" : "\r";
  block += "\x1b[J";
  for (const auto& [index, song] : inFlight_) block += SongLine(index, song, now) + "\n";
  block += TotalLine(now);
  write_(block);
  // The total line ends without a line feed, so the block spans the songs' lines plus one. The
  // cursor-up count above depends on this.
  shownLines_ = inFlight_.size() + 1;
}

void ProgressReport::ClearLine() {
  // Only one of the two branches has anything to erase: the multi-line block (jobs above 1) or the
  // single progress line.
  if (shownLines_ > 0) {
    write_((shownLines_ > 1 ? std::string("\r\x1b[") + std::to_string(shownLines_ - 1) + "A"
                            : std::string("\r")) +
           "\x1b[J");
    shownLines_ = 0;
    drawn_ = false;  // the block comes back at the next call
  }
  if (shownColumns_ == 0) return;
  // Blanks overwrite the progress line, and the final carriage return leaves the cursor at column
  // 0 for the text that follows.
  write_(std::string("\r") + std::string(shownColumns_, ' ') + "\r");
  shownColumns_ = 0;
}

void ProgressReport::WriteLine(const std::string& line) {
  // The progress is erased before the lasting line goes out; the next Draw puts it back
  // underneath.
  ClearLine();
  write_(line + "\n");
}

}  // namespace velbrook
