// The run's labels are painted at most once a display frame, whatever the number of songs, and no
// state stays unshown: a held one is painted within a frame while the run goes on or waits, and the
// run's last state before the message box.
#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/command_window_fixture.h"
#include "tests/app/paint_recorder.h"
#include "tests/app/window_fixture.h"
#include "tests/support/encoding.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

// A clock that moves on by `step` milliseconds every time it is read.
TickSource SteppingClock(std::uint32_t step) {
  return [now = std::uint32_t{1000}, step]() mutable { return now += step; };
}

std::string ProgressText(int done, int total) {
  return "已下载：" + std::to_string(done) + "  总大小" + std::to_string(total);
}

// Drives the window as a run does, with a clock that moves `stepMs` at each repaint.
class PacedRepaintTest : public ::testing::Test {
 protected:
  void Open(std::uint32_t stepMs) {
    window = std::make_unique<MainWindow>(state, kTestSettings, dialogs, SteppingClock(stepMs));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();  // nothing left pending from showing the window
  }

  // One song: its status, then `chunks` progress calls of 10240 bytes.
  void Song(const char* line, int chunks) {
    window->SetCaption(Control::标签2, Gb(line));
    window->RepaintNow(Control::标签2);
    for (int chunk = 1; chunk <= chunks; ++chunk) {
      window->SetCaption(Control::标签3, Gb(ProgressText(chunk * 10240, chunks * 10240).c_str()));
      window->RepaintNow(Control::标签3);
    }
  }

  QLabel* Find(const char* name) const { return window->findChild<QLabel*>(QString::fromUtf8(name)); }

  ProgramState state;
  RecordingDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

TEST_F(PacedRepaintTest, ChunksSlowerThanAFrameEachPaintAndFasterOnesOnceAFrame) {
  struct Case {
    std::uint32_t stepMs;
    int chunks;
    std::vector<int> paintedChunks;  // of the song, before anything else comes
  };
  const Case cases[] = {
      {20, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // every chunk at once, as without pacing
      {16, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // a whole frame apart is due
      {1, 40, {16, 32}},                          // a frame after the status, and a frame later
      {1, 1, {}},                                 // a song of one chunk: held with the status's frame
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stepMs << " ms, " << c.chunks << " chunks");
    Open(c.stepMs);
    PaintRecorder status(Find("标签2"));
    PaintRecorder progress(Find("标签3"));
    Song("正在处理【A - 一】", c.chunks);
    std::vector<std::string> expected;
    for (int chunk : c.paintedChunks) expected.push_back(ProgressText(chunk * 10240, c.chunks * 10240));
    EXPECT_EQ(progress.painted, expected);
    EXPECT_EQ(status.painted, std::vector<std::string>{"正在处理【A - 一】"});
  }
}

// However many songs a run takes up, their labels are painted at most once a frame: songs of 7
// chunks each, a millisecond apart, are 8 ms a song.
TEST_F(PacedRepaintTest, ManySongsArePaintedAtMostOnceAFrame) {
  Open(1);
  PaintRecorder status(Find("标签2"));
  PaintRecorder progress(Find("标签3"));
  constexpr int kSongs = 100;
  constexpr int kChunks = 7;
  for (int i = 0; i < kSongs; ++i) Song(("正在处理【" + std::to_string(i) + "】").c_str(), kChunks);
  const int elapsedMs = kSongs * (kChunks + 1);
  const std::size_t frames = static_cast<std::size_t>(elapsedMs / MainWindow::kFrameMs) + 1;
  EXPECT_LE(status.painted.size(), frames);
  EXPECT_LE(progress.painted.size(), frames);
  EXPECT_GE(status.painted.size() + progress.painted.size(), frames - 1) << "a frame went unpainted";
}

TEST_F(PacedRepaintTest, TheMessageBoxComesAfterTheLastStateIsPainted) {
  Open(1);
  PaintRecorder status(Find("标签2"));
  PaintRecorder progress(Find("标签3"));
  Song("正在处理【A - 一】", 3);
  Song("正在处理【B - 二】", 3);  // its status less than a frame after the first one
  std::size_t progressPaintsAtMessage = 0;
  std::size_t statusPaintsAtMessage = 0;
  dialogs.whenMessageShown = [&] {
    progressPaintsAtMessage = progress.painted.size();
    statusPaintsAtMessage = status.painted.size();
  };
  window->ShowMessage(Gb("下载完成！"));

  ASSERT_GT(progressPaintsAtMessage, 0u);
  EXPECT_EQ(progress.painted.back(), ProgressText(30720, 30720));
  EXPECT_EQ(progress.painted.size(), progressPaintsAtMessage);
  ASSERT_GT(statusPaintsAtMessage, 0u);
  EXPECT_EQ(status.painted.back(), "正在处理【B - 二】");
  EXPECT_EQ(status.painted.size(), statusPaintsAtMessage);
}

class PacedRunTest : public CommandWindowTest {
 protected:
  QLabel* Label(const char* name) const { return Find<QLabel>(name); }
};

// A progress held back because it came less than a frame after the last paint is painted while the
// run waits for the network, not only when the next chunk comes: the first piece of a song shows
// during the pause before its second.
TEST_F(PacedRunTest, AHeldProgressIsPaintedWhileTheNetworkKeepsTheRunWaiting) {
  const std::string song = test_support::PatternBytes(20480, 7);
  services.ServePlaylist("5", PlaylistPage({FixtureSong::Of(1, "一", {"A"})}));
  services.ServeSong(1, test_support::Slow(song, 10240, std::chrono::milliseconds(600)));
  Fetch("5");
  QApplication::processEvents();
  PaintRecorder progress(Label("标签3"));
  Start();

  const std::string firstPiece = ProgressText(10240, 20480);
  EXPECT_NE(std::find(progress.painted.begin(), progress.painted.end(), firstPiece), progress.painted.end())
      << "painted: " << testing::PrintToString(progress.painted);
  EXPECT_EQ(progress.painted.back(), ProgressText(20480, 20480));
  EXPECT_EQ(FolderEntries().size(), 1);
}

}  // namespace
}  // namespace velbrook::test
