// The run's labels are painted at most once a display frame, and no text that matters is lost: the
// last progress of every song and the closing state are always painted.
#include <QApplication>
#include <QLabel>

#include <algorithm>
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
    std::size_t progressPaints;  // of the first song, the last of which comes with the next status
  };
  const Case cases[] = {
      {20, 10, 10},  // every chunk at once, as without pacing
      {16, 10, 10},  // a whole frame apart is due
      {1, 40, 4},    // at 0, 16 and 32 ms, then the last with the next song's status
      {1, 1, 1},     // a song of one chunk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stepMs << " ms, " << c.chunks << " chunks");
    Open(c.stepMs);
    PaintRecorder status(Find("标签2"));
    PaintRecorder progress(Find("标签3"));
    Song("正在处理【A - 一】", c.chunks);
    window->SetCaption(Control::标签2, Gb("正在处理【B - 二】"));
    ASSERT_EQ(progress.painted.size(), c.progressPaints);
    EXPECT_EQ(progress.painted.back(), ProgressText(c.chunks * 10240, c.chunks * 10240));
    EXPECT_EQ(status.painted, std::vector<std::string>{"正在处理【A - 一】"});
  }
}

TEST_F(PacedRepaintTest, TheMessageBoxComesAfterTheLastStateIsPainted) {
  Open(1);
  PaintRecorder status(Find("标签2"));
  PaintRecorder progress(Find("标签3"));
  Song("正在处理【A - 一】", 3);
  Song("正在处理【B - 二】", 3);  // its status less than a frame after the first one
  std::size_t progressPaintsAtMessage = 0;
  dialogs.whenMessageShown = [&] { progressPaintsAtMessage = progress.painted.size(); };
  window->ShowMessage(Gb("下载完成！"));

  ASSERT_GT(progressPaintsAtMessage, 0u);
  EXPECT_EQ(progress.painted.back(), ProgressText(30720, 30720));
  EXPECT_EQ(progress.painted.size(), progressPaintsAtMessage);
  EXPECT_EQ(status.painted.back(), "正在处理【B - 二】");
}

class PacedRunTest : public CommandWindowTest {
 protected:
  QLabel* Label(const char* name) const { return Find<QLabel>(name); }
};

// A run whose chunks come far faster than a frame still paints each song's last progress.
TEST_F(PacedRunTest, TheLastProgressOfEverySongIsPainted) {
  ticks = SteppingClock(1);
  OpenWindow(services.PlaylistHost(), services.ResolverHost());
  const std::vector<FixtureSong> songs = {FixtureSong::Of(1, "一", {"A"}), FixtureSong::Of(2, "二", {"B"}),
                                          FixtureSong::Of(3, "三", {"C"})};
  const std::size_t sizes[] = {307200, 204800 + 17, 1};  // 30 chunks, 21 chunks, 1 byte
  services.ServePlaylist("5", PlaylistPage(songs));
  for (std::size_t i = 0; i < 3; ++i) {
    services.ServeSong(static_cast<std::int64_t>(i + 1),
                       test_support::OkResponse(test_support::PatternBytes(sizes[i], 7)));
  }
  Fetch("5");
  QApplication::processEvents();
  PaintRecorder progress(Label("标签3"));
  Start();

  std::vector<std::string> expectedLast;
  for (std::size_t size : sizes)
    expectedLast.push_back(ProgressText(static_cast<int>(size), static_cast<int>(size)));
  for (const std::string& last : expectedLast) {
    EXPECT_NE(std::find(progress.painted.begin(), progress.painted.end(), last), progress.painted.end())
        << last;
  }
  EXPECT_EQ(progress.painted.back(), expectedLast.back());
  EXPECT_LT(progress.painted.size(), 30u + 21u + 1u) << "fewer paints than chunks";
  EXPECT_EQ(FolderEntries().size(), 3);
}

}  // namespace
}  // namespace velbrook::test
