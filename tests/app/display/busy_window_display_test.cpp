// The window during a run on a real X server with a window manager: it answers the window manager's
// pings, repaints what a dialog covered, keeps a close request until the run has ended, and handles
// the clicks and keys of the run only after it. The song trickles in until the test has done what it
// does during the run, so the run outlasts the probes however busy the machine is, and the pointer
// waits in a corner of the screen, away from the window, until a test moves it.
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/command_window_fixture.h"
#include "tests/app/display/display_environment.h"
#include "tests/app/display/x_probe.h"
#include "tests/support/encoding.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using namespace std::chrono_literals;

// The song trickles in pieces of 4 KiB, 50 ms apart, while the test holds it (at most a minute), and
// then arrives at once.
constexpr std::size_t kPieceBytes = 4 * 1024;
constexpr std::uint64_t kSongBytes = 1200 * kPieceBytes;
constexpr auto kPieceDelay = 50ms;
// A desktop calls a window that leaves a ping unanswered this long "not responding". The run is
// held until every probe has ended, so a window that handles no events during it answers none.
constexpr auto kPingLimit = 5000ms;
constexpr int kPings = 5;
constexpr auto kPingPause = 250ms;
constexpr auto kFirstBytesLimit = 10s;
constexpr int kSettleMs = 30000;
constexpr int kFocusAttempts = 5;
constexpr int kFocusWaitMs = 2000;

QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

std::vector<std::uint8_t> ScreenPixels(XProbe& probe, const QRect& area) {
  return probe.Pixels(area.x(), area.y(), area.width(), area.height());
}

// Whether the screen shows the widget as it draws itself: the X server's pixels (blue, green, red
// and a pad byte each) against the widget's own picture.
bool ShownAsDrawn(XProbe& probe, QWidget* widget) {
  QGuiApplication::sync();  // what the window has sent has reached the server
  const QRect area = GlobalRect(widget);
  const std::vector<std::uint8_t> screen = ScreenPixels(probe, area);
  const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (drawn.size() != area.size() ||
      screen.size() != 4u * static_cast<std::size_t>(area.width() * area.height()))
    return false;
  for (int y = 0; y < area.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
    for (int x = 0; x < area.width(); ++x) {
      const std::uint8_t* pixel = &screen[4 * static_cast<std::size_t>(y * area.width() + x)];
      if (pixel[0] != qBlue(line[x]) || pixel[1] != qGreen(line[x]) || pixel[2] != qRed(line[x]))
        return false;
    }
  }
  return true;
}

// Waits on a thread other than the window's until `done` holds or `limit` has passed.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The folder browser, as a window over the song list that goes away again before the run starts,
// once the screen has shown it there.
class CoveringDialogs : public RecordingDialogs {
 public:
  QRect cover;  // on the screen; a null rectangle: no window
  XProbe* probe = nullptr;
  bool coverShown = false;

  Text BrowseForFolder(const Text& title) override {
    if (!cover.isNull()) {
      const std::vector<std::uint8_t> under = ScreenPixels(*probe, cover);
      QDialog dialog;
      dialog.setGeometry(cover);
      dialog.show();
      coverShown = QTest::qWaitFor([&] { return ScreenPixels(*probe, cover) != under; }, kSettleMs);
    }
    return RecordingDialogs::BrowseForFolder(title);
  }
};

class BusyWindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(probe.Connected());
    ASSERT_TRUE(probe.MovePointer(0, 0));  // a corner that the window, centred, leaves free
    dialogs.folderToChoose = Utf8ToText(folder.path().toStdString());
    dialogs.probe = &probe;
    services.ServePlaylist("5", page);
    services.ServeSong(1, test_support::TrickledWhile(test_support::PatternBody(kSongBytes, 9), kPieceBytes,
                                                      kPieceDelay, [held = held] { return held->load(); }));
    window = std::make_unique<MainWindow>(
        state, ProgramSettings{services.PlaylistHost(), services.ResolverHost(), "example.test"}, dialogs);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A window manager that has just started may let the first request for the focus pass.
    bool active = false;
    for (int attempt = 0; attempt < kFocusAttempts && !active; ++attempt) {
      window->activateWindow();
      active = QTest::qWaitForWindowActive(window.get(), kFocusWaitMs);
    }
    ASSERT_TRUE(active);
    window->SetCaption(Control::编辑框1, "5");
    Button("按钮1")->click();
    ASSERT_EQ(window->ListCount(), 1);
    // Placed by the window manager and painted, the list shows on the screen as the window draws it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return ShownAsDrawn(probe, List()); }, kSettleMs));
    services.ClearRequests();
  }
  void TearDown() override { *held = false; }  // a run that a failed test left behind ends at once

  QPushButton* Button(const char* name) const {
    return window->findChild<QPushButton*>(QString::fromUtf8(name));
  }
  QWidget* List() const { return window->findChild<QListWidget*>(QStringLiteral("列表框1")); }
  std::uint32_t WindowId() const { return static_cast<std::uint32_t>(window->winId()); }

  // Clicks 按钮2 and runs `during` on a thread of its own from the song's first bytes on; the song
  // trickles until `during` has returned. Whether the run was still under way then.
  template <typename During>
  bool StartWith(During during) {
    ended = false;
    std::atomic<bool> heldThrough{false};
    std::thread prober([&] {
      (void)WaitUntil([this] { return PartBytes() > 0; }, kFirstBytesLimit);
      during();
      heldThrough = !ended;
      *held = false;
    });
    const std::function<void()> shown = dialogs.whenMessageShown;
    dialogs.whenMessageShown = [this, shown] {
      ended = true;
      if (shown) shown();
    };
    Button("按钮2")->click();
    ended = true;
    prober.join();
    return heldThrough;
  }

  qint64 SavedBytes() const { return QFileInfo(folder.filePath(QStringLiteral("Ólafur - 慢.mp3"))).size(); }
  qint64 PartBytes() const {
    return QFileInfo(folder.filePath(QStringLiteral("Ólafur - 慢.mp3.part"))).size();
  }

  const std::string page = PlaylistPage({FixtureSong::Of(1, "慢", {"Ólafur"})});
  // Shared with the media host's thread, which may outlive the test's members.
  const std::shared_ptr<std::atomic<bool>> held = std::make_shared<std::atomic<bool>>(true);
  FixtureServices services;
  QTemporaryDir folder;
  ProgramState state;
  CoveringDialogs dialogs;
  XProbe probe{SharedDisplay()};
  std::unique_ptr<MainWindow> window;
  std::atomic<bool> ended{false};  // the run has come to its message box
};

TEST_F(BusyWindowDisplayTest, TheWindowAnswersPingsAndRepaintsWhatWasCovered) {
  const QRect listArea = GlobalRect(List());
  const std::vector<std::uint8_t> before = ScreenPixels(probe, listArea);
  ASSERT_FALSE(before.empty());
  dialogs.cover = listArea.adjusted(20, 20, -20, -20);

  std::vector<std::optional<std::chrono::milliseconds>> pings;
  std::vector<std::uint8_t> during;
  const bool held = StartWith([&] {
    XProbe own(SharedDisplay());  // the probe of the test's thread
    for (int i = 0; i < kPings; ++i) {
      pings.push_back(own.Ping(WindowId(), kPingLimit));
      // The picture is taken after the first probes, well inside the run.
      if (i == 1) during = ScreenPixels(own, listArea);
      std::this_thread::sleep_for(kPingPause);
    }
  });

  EXPECT_TRUE(dialogs.coverShown) << "the screen never showed the dialog over the list";
  EXPECT_TRUE(held) << "the run ended before the probes";
  EXPECT_EQ(SavedBytes(), static_cast<qint64>(kSongBytes));
  for (std::size_t i = 0; i < pings.size(); ++i) {
    EXPECT_TRUE(pings[i].has_value())
        << "ping " << i << " was not answered within " << kPingLimit.count() << " ms";
  }
  EXPECT_TRUE(during == before) << "the song list showed something else during the run";
}

TEST_F(BusyWindowDisplayTest, ACloseRequestLetsTheRunEndThenClosesTheWindow) {
  qint64 savedAtMessage = -1;
  bool visibleAtMessage = false;
  dialogs.whenMessageShown = [&] {
    savedAtMessage = SavedBytes();
    visibleAtMessage = window->isVisible();
  };
  bool closeRead = false;
  const bool held = StartWith([&] {
    XProbe own(SharedDisplay());
    own.RequestClose(WindowId());
    // The answer to a ping sent after it comes once the window has read the request.
    closeRead = own.Ping(WindowId(), kPingLimit).has_value();
  });
  EXPECT_TRUE(held) << "the run ended before the close request";
  EXPECT_TRUE(closeRead) << "the window did not read the close request during the run";
  EXPECT_TRUE(visibleAtMessage);
  EXPECT_EQ(savedAtMessage, static_cast<qint64>(kSongBytes));
  EXPECT_EQ(dialogs.messages.size(), 1u);
  QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), kSettleMs);
}

// Real input through the X server: a key into the focused identifier box, then clicks on 按钮3,
// 按钮1 (a fetch of the typed identifier) and 按钮2 (a second run).
TEST_F(BusyWindowDisplayTest, ClicksAndKeysDuringARunAreHandledAfterIt) {
  services.ServePlaylist("57", page);  // what the fetch after the run asks for
  window->findChild<QWidget*>(QStringLiteral("编辑框1"))->setFocus();
  auto centre = [this](const char* name) { return GlobalRect(Button(name)).center(); };
  const QPoint stop = centre("按钮3");
  const QPoint fetch = centre("按钮1");
  const QPoint start = centre("按钮2");

  struct AtMessage {
    std::string edit;
    std::size_t browsed;
    std::size_t fetches;
  };
  std::vector<AtMessage> seen;
  dialogs.whenMessageShown = [&] {
    seen.push_back(
        {Utf8(window->EditText()), dialogs.browseTitles.size(), services.playlistSite.RequestCount()});
  };
  std::vector<int> toolStatus;
  bool inputRead = false;
  const bool held = StartWith([&] {
    const auto xdotool = [&](const std::string& arguments) {
      toolStatus.push_back(std::system((std::string(VELBROOK_XDOTOOL) + " " + arguments).c_str()));
    };
    xdotool("key 7");
    for (const QPoint& at : {stop, fetch, start}) {
      xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }
    // The answer to a ping sent after the input comes once the window has read the input.
    inputRead = XProbe(SharedDisplay()).Ping(WindowId(), kPingLimit).has_value();
  });
  EXPECT_EQ(toolStatus, (std::vector<int>{0, 0, 0, 0}));
  EXPECT_TRUE(held) << "the run ended before the input was sent";
  EXPECT_TRUE(inputRead) << "the window did not read the input during the run";
  ASSERT_EQ(seen.size(), 1u) << "a second run started inside the first";
  EXPECT_EQ(seen[0].edit, "5");
  EXPECT_EQ(seen[0].browsed, 1u);
  EXPECT_EQ(seen[0].fetches, 0u);

  QTRY_VERIFY_WITH_TIMEOUT(seen.size() == 2, kSettleMs);
  EXPECT_EQ(seen[1].edit, "57");
  EXPECT_EQ(seen[1].browsed, 2u);
  EXPECT_EQ(seen[1].fetches, 1u);
  EXPECT_EQ(services.playlistSite.LastRequest()->target, "/playlist?id=57");
  EXPECT_EQ(SavedBytes(), static_cast<qint64>(kSongBytes));
}

}  // namespace
}  // namespace velbrook::test
