#include "cli/progress_report.h"

#include <cmath>
#include <utility>

#include "cli/terminal_text.h"

namespace velbrook {
namespace {

constexpr double kMillisecondsPerSecond = 1000.0;
// Below this much time the rate says more about the first packet than about the song.
constexpr std::chrono::milliseconds kShortestRateWindow{200};

}  // namespace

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
    case SongFailure::kTagFailed:
      return "the tag could not be written";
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

void ProgressReport::SongStarted(int index, int count, const Text& line) {
  count_ = count;
  index_ = index;
  line_ = PrintableLine(line);
  songStart_ = clock_();
  total_ = 0;
  done_ = 0;
  Draw();
}

void ProgressReport::SongProgress(int index, std::int32_t total, std::int32_t done) {
  if (index != index_) return;
  total_ = total;
  done_ = done;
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
      if (result.failure != SongFailure::kInterrupted) ++failed_;
      word = result.failure == SongFailure::kInterrupted ? "interrupted" : "failed";
      break;
  }
  const std::string line = index == index_ ? line_ : std::string();
  const bool failure =
      result.kind == SongResult::Kind::kFailed && result.failure != SongFailure::kInterrupted;
  if (failure) {
    WriteLine(std::string("failed: ") + line + " (" + FailureReason(result) + ")");
  } else if (!style_.quiet && !style_.terminal) {
    WriteLine(word + ": " + line);
  }
}

void ProgressReport::Finish(int songCount, bool interrupted) {
  ClearLine();
  std::string summary = std::to_string(saved_) + " saved, " + std::to_string(skipped_) + " skipped, " +
                        std::to_string(failed_) + " failed";
  if (interrupted) {
    summary = std::string("interrupted after ") + std::to_string(saved_ + skipped_ + failed_) + " of " +
              std::to_string(songCount) + " songs: " + summary;
  }
  write_(summary + "\n");
}

void ProgressReport::Draw() {
  if (!style_.terminal || style_.quiet) return;
  const auto now = clock_();
  if (drawn_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  drawn_ = true;

  std::string figures = std::string("  ") + ByteAmount(static_cast<std::uint32_t>(done_));
  if (total_ > 0) figures += std::string(" of ") + ByteAmount(static_cast<std::uint32_t>(total_));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - songStart_);
  if (done_ > 0 && elapsed >= kShortestRateWindow) {
    const double rate = done_ / (static_cast<double>(elapsed.count()) / kMillisecondsPerSecond);
    figures += std::string("  ") + ByteAmount(static_cast<std::uint64_t>(rate)) + "/s";
    if (total_ > done_) {
      figures += std::string("  ") +
                 Duration(static_cast<std::uint64_t>(std::ceil((total_ - done_) / rate))) + " left";
    }
  }
  const std::string number =
      std::string("[") + std::to_string(index_ + 1) + "/" + std::to_string(count_) + "] ";
  // The terminal's last column stays free: writing there makes some terminals wrap at once.
  const std::size_t room = style_.columns > 1 ? style_.columns - 1 : 0;
  const std::size_t fixed = DisplayWidth(number) + DisplayWidth(figures);
  std::string text = number + FitToWidth(line_, room > fixed ? room - fixed : 0) + figures;
  text = FitToWidth(text, room);
  const std::size_t columns = DisplayWidth(text);
  // Blanks cover what is left of a longer line before it.
  const std::size_t blanks = shownColumns_ > columns ? shownColumns_ - columns : 0;
  write_(std::string("\r") + text + std::string(blanks, ' '));
  shownColumns_ = columns;
}

void ProgressReport::ClearLine() {
  if (shownColumns_ == 0) return;
  write_(std::string("\r") + std::string(shownColumns_, ' ') + "\r");
  shownColumns_ = 0;
}

void ProgressReport::WriteLine(const std::string& line) {
  ClearLine();
  write_(line + "\n");
}

}  // namespace velbrook
