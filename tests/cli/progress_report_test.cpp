/*
 * Tests ProgressReport, which turns song start, progress and end events into text passed to a
 * callback, and the text helpers it relies on. Recorded wires a report to a string, a stop flag
 * and a clock that the test moves by hand, so the output and the redraw timing do not depend on
 * real time. Off a terminal, each finished song gets its own line and Finish adds a summary. On a
 * terminal, a single progress line is redrawn after a carriage return, limited in rate by the
 * clock and cut to the width. The terminal_text tests cover printable cleaning, column widths,
 * cutting with an ellipsis, and how byte amounts and durations are written.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "cli/progress_report.h"
#include "cli/terminal_text.h"

namespace velbrook::test {
namespace {

using std::chrono::milliseconds;

SongResult Saved() { return {SongResult::Kind::kSaved, SongFailure::kNone, 0}; }
SongResult Skipped() { return {SongResult::Kind::kSkipped, SongFailure::kNone, 0}; }
// Builds a failed SongResult; status only matters for failures that carry an HTTP status.
SongResult Failed(SongFailure failure, int status = 0) {
  return {SongResult::Kind::kFailed, failure, status};
}

// A report whose clock the test moves and whose output it keeps.
struct Recorded {
  // The lambdas capture this. report is declared last, so output, stop and now are already
  // initialised when its constructor runs.
  explicit Recorded(ReportStyle style)
      : report([this](const std::string& text) { output += text; }, style, [this] { return stop; },
               [this] { return now; }) {}

  void Advance(milliseconds step) { now += step; }

  std::string output;
  bool stop = false;
  std::chrono::steady_clock::time_point now{};
  ProgressReport report;
};

TEST(ProgressReportTest, OffATerminalEachSongGetsOneLineAndQuietKeepsTheFailures) {
  for (const bool quiet : {false, true}) {
    // The same song sequence runs with and without quiet, on an 80-column style with the first
    // member false, the non-terminal form.
    Recorded recorded(ReportStyle{false, quiet, 80});
    ProgressReport& report = recorded.report;
    const std::vector<std::pair<std::string, SongResult>> songs = {
        {"A - 一", Saved()}, {"B - 二", Skipped()}, {"C - 三", Failed(SongFailure::kHttpStatus, 404)}};
    for (std::size_t i = 0; i < songs.size(); ++i) {
      const int index = static_cast<int>(i);
      report.SongStarted(index, 3, Utf8ToText(songs[i].first));
      report.SongProgress(index, 1000, 500);
      report.SongEnded(index, songs[i].second);
    }
    report.Finish(3, false);
    const std::string failures = "failed: C - 三 (the media server answered HTTP 404)\n";
    const std::string summary = "1 saved, 1 skipped, 1 failed\n";
    // Quiet drops the saved and skipped lines but keeps the failure lines and the summary.
    EXPECT_EQ(recorded.output,
              quiet ? failures + summary : "saved: A - 一\nskipped: B - 二\n" + failures + summary);
    EXPECT_EQ(report.Failed(), 1);
  }
}

TEST(ProgressReportTest, EveryFailureHasItsOwnReason) {
  const std::vector<std::pair<SongResult, std::string>> cases = {
      {Failed(SongFailure::kNoMediaAddress), "no media address from the resolver"},
      {Failed(SongFailure::kHttpStatus, 503), "the media server answered HTTP 503"},
      {Failed(SongFailure::kConnection), "the connection failed or broke"},
      {Failed(SongFailure::kShortBody), "the body was shorter than announced"},
      {Failed(SongFailure::kWriteFailed), "the file could not be written"},
      {Failed(SongFailure::kErrorPage), "the media server sent a web page, not a song"},
      {Failed(SongFailure::kTooLarge), "the body was too large for a song"},
      {Failed(SongFailure::kEmpty), "the media server sent nothing"},
      {Failed(SongFailure::kNotMoved), "the file could not take its name"},
      {Failed(SongFailure::kResolverTooLarge), "the resolver's answer was too large"},
      {Failed(SongFailure::kUnusableId), "the song's id is not a whole number within 64 bits"},
      {Failed(SongFailure::kUnreadAnswer), "the resolver's answer could not be read"},
  };
  for (const auto& [result, reason] : cases) EXPECT_EQ(FailureReason(result), reason);
}

// ShouldStop reads the stop flag on each call, so flipping the flag takes effect at once. The
// interrupted song gets an "interrupted:" line, is neither saved nor failed, and the summary
// reports the 1 finished song of 5.
TEST(ProgressReportTest, AnInterruptedSongIsNoFailureAndTheSummarySaysWhereTheRunStopped) {
  Recorded recorded(ReportStyle{false, false, 80});
  ProgressReport& report = recorded.report;
  report.SongStarted(0, 5, "A - 1");
  report.SongEnded(0, Saved());
  EXPECT_FALSE(report.ShouldStop());
  recorded.stop = true;
  EXPECT_TRUE(report.ShouldStop());
  report.SongStarted(1, 5, "A - 2");
  report.SongEnded(1, Failed(SongFailure::kInterrupted));
  report.Finish(5, true);
  EXPECT_EQ(
      recorded.output,
      "saved: A - 1\ninterrupted: A - 2\ninterrupted after 1 of 5 songs: 1 saved, 0 skipped, 0 failed\n");
  EXPECT_EQ(report.Failed(), 0);
}

// The parts of the terminal output that a redraw writes: each begins with a carriage return.
std::vector<std::string> Redraws(const std::string& output) {
  std::vector<std::string> parts;
  std::size_t at = output.find('\r');
  while (at != std::string::npos) {
    const std::size_t next = output.find('\r', at + 1);
    parts.push_back(output.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  return parts;
}

// 1000 chunks arrive 2 ms apart, 2 s in all. At no more than ten redraws a second that makes about
// 20; the range 19 to 21 allows for the first draw and the second boundaries.
TEST(ProgressReportTest, OnATerminalTheLineIsRedrawnAtMostTenTimesASecond) {
  Recorded recorded(ReportStyle{true, false, 100});
  ProgressReport& report = recorded.report;
  report.SongStarted(0, 2, "Queen - Bohemian Rhapsody");
  // 1000 chunks of 1 KiB over two seconds.
  for (int chunk = 1; chunk <= 1000; ++chunk) {
    recorded.Advance(milliseconds(2));
    report.SongProgress(0, 1024000, chunk * 1024);
  }
  const std::vector<std::string> draws = Redraws(recorded.output);
  EXPECT_GE(draws.size(), 19u);
  EXPECT_LE(draws.size(), 21u);
  EXPECT_EQ(recorded.output.find('\n'), std::string::npos) << "the progress line must stay one line";
  // Halfway: 500 KiB of 1000 KiB at 500 KiB/s, one second left.
  const std::string halfway =
      "[1/2] Queen - Bohemian Rhapsody  500.0 KiB of 1000.0 KiB  500.0 KiB/s  0:01 left";
  // At chunk 500, 1000 ms have passed and 512000 bytes have arrived: 500.0 KiB of 1024000 bytes,
  // that is 1000.0 KiB. That gives 500.0 KiB/s, and the remaining 500 KiB take 0:01.
  EXPECT_NE(recorded.output.find(halfway), std::string::npos) << recorded.output;

  // A failure gets a line of its own, and the summary replaces the progress line.
  report.SongEnded(0, Failed(SongFailure::kShortBody));
  report.Finish(2, false);
  const std::size_t failure = recorded.output.find("failed: Queen - Bohemian Rhapsody (the body was shorter");
  ASSERT_NE(failure, std::string::npos);
  // The carriage return before the failure text means it overwrites the progress line from the
  // left margin rather than following it.
  EXPECT_EQ(recorded.output[failure - 1], '\r') << "the failure line starts at the left margin";
  EXPECT_TRUE(recorded.output.ends_with("announced)\n0 saved, 0 skipped, 1 failed\n")) << recorded.output;
}

// At width 40 every draw must fit in 39 columns. The ESC in the title must not reach the terminal.
TEST(ProgressReportTest, TheTerminalLineFitsTheWidthAndShowsNoControlCharacter) {
  Recorded recorded(ReportStyle{true, false, 40});
  ProgressReport& report = recorded.report;
  report.SongStarted(0, 1, Utf8ToText("周杰伦 - 晴天\x1b[2J晴天晴天晴天晴天晴天晴天晴天"));
  recorded.Advance(milliseconds(500));
  report.SongProgress(0, 0, 3000);
  for (const std::string& draw : Redraws(recorded.output)) {
    EXPECT_LE(DisplayWidth(draw), 39u) << draw;
    EXPECT_EQ(draw.find('\x1b'), std::string::npos) << draw;
  }
  // Without a total there is no share and no time left, but a rate.
  EXPECT_NE(recorded.output.find("…  2.9 KiB  5.9 KiB/s"), std::string::npos) << recorded.output;
}

TEST(TerminalTextTest, LinesAreMadePrintableAndCutAtCharacters) {
  // Tab, newline, DEL, U+0085, U+2028, U+2029 and U+009B each become one '_', while the CJK
  // character is kept.
  EXPECT_EQ(PrintableLine(Utf8ToText("a\tb\nc\x7f"
                                     "d\u0085e\u2028f\u2029g\u009b 周")),
            "a_b_c_d_e_f_g_ 周");
  // Each CJK character takes 2 columns and the ellipsis 1. "周杰" plus "…" uses 5 of 6 columns,
  // while adding 伦 would need 7. "周杰伦" alone is exactly 6 and stays uncut.
  EXPECT_EQ(FitToWidth("周杰伦 - 晴天", 6), "周杰…");
  EXPECT_EQ(FitToWidth("周杰伦", 6), "周杰伦");
  // 40 rockets fill 80 columns: cut to 20 they leave 9 and the ellipsis.
  std::string rockets;
  for (int i = 0; i < 40; ++i) rockets += "🚀";
  EXPECT_EQ(DisplayWidth(rockets), 80u);
  // Each rocket is 4 bytes and 2 columns. Nine rockets plus the ellipsis use 19 columns; a tenth
  // rocket would make 21.
  EXPECT_EQ(FitToWidth(rockets, 20), rockets.substr(0, 9 * 4) + "…");
  // Below 1024 the amount is written in whole bytes; above that with one decimal in the next unit,
  // so 1536 becomes 1.5 KiB.
  EXPECT_EQ(ByteAmount(1023), "1023 B");
  EXPECT_EQ(ByteAmount(1536), "1.5 KiB");
  EXPECT_EQ(ByteAmount(5u * 1024 * 1024), "5.0 MiB");
  // Under an hour the form is m:ss. 3725 s is 1 h 2 min 5 s, written h:mm:ss.
  EXPECT_EQ(Duration(59), "0:59");
  EXPECT_EQ(Duration(3725), "1:02:05");
}

// Combining marks and the zero-width space count 0 columns. The listed emoji and wide symbol
// ranges, the full-width forms and the ideographic space count 2. A stray byte that starts no
// character counts 1.
TEST(TerminalTextTest, WidthsFollowTheUnicodeTable) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"ab", 2},
      {"周杰伦", 6},
      {"e\u0301", 1},                   // a combining accent takes no column
      {"a\u200Bb", 2},                  // nor a zero-width space
      {"🎵🚀🛸", 6},              // emoji of U+1F300 to U+1F6FF
      {"\U0001FA70\U0001FAD6", 4},      // and of U+1FA70 to U+1FAFF
      {"\u2614\u26A1\u2705\u274C", 8},  // the wide symbols of U+2600 to U+27BF
      {"\u2600\u2601\u2660", 3},        // beside narrow ones
      {"\uFF21\u3000", 4},              // full-width forms and the ideographic space
      {"\xFF", 1},                      // a byte that begins no character
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(DisplayWidth(text), columns) << text;
}

}  // namespace
}  // namespace velbrook::test
