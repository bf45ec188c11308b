// The window during a run on a real X server with a window manager: it answers the window manager's
// pings, repaints what a dialog covered, keeps a close request until the run has ended, and handles
// the clicks and keys of the run only after it.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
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

// A song that takes about three seconds to arrive: 48 pieces of 64 KiB, 60 ms apart.
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kSongBytes = 48 * kPieceBytes;
constexpr auto kPieceDelay = 60ms;
constexpr auto kPingLimit = 1000ms;
constexpr int kSettleMs = 10000;
constexpr int kFocusAttempts = 5;
constexpr int kFocusWaitMs = 2000;

// The folder browser, as a window over the song list that goes away again before the run starts.
class CoveringDialogs : public RecordingDialogs {
 public:
  QRect cover;
  Text BrowseForFolder(const Text& title) override {
    if (!cover.isNull()) {
      QDialog dialog;
      dialog.setGeometry(cover);
      dialog.show();
      (void)QTest::qWaitForWindowExposed(&dialog);
      QTest::qWait(300);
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
    dialogs.folderToChoose = Utf8ToText(folder.path().toStdString());
    services.ServePlaylist("5", page);
    services.ServeSong(
        1, test_support::Slow(test_support::PatternBytes(kSongBytes, 9), kPieceBytes, kPieceDelay));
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
    QTest::qWait(200);  // the window manager has placed and the window painted the list
    services.ClearRequests();
  }

  QPushButton* Button(const char* name) const {
    return window->findChild<QPushButton*>(QString::fromUtf8(name));
  }
  QRect GlobalRect(const QWidget* widget) const {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  }
  std::uint32_t WindowId() const { return static_cast<std::uint32_t>(window->winId()); }

  // Runs `during` on a thread of its own while the run goes on, from the first bytes of the song.
  template <typename During>
  void StartWith(During during) {
    ended = false;
    std::thread prober([&] {
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (services.MediaRequestCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
      }
      std::this_thread::sleep_for(200ms);
      during(ended);
    });
    const std::function<void()> shown = dialogs.whenMessageShown;
    dialogs.whenMessageShown = [this, shown] {
      ended = true;
      if (shown) shown();
    };
    Button("按钮2")->click();
    ended = true;
    prober.join();
  }

  qint64 SavedBytes() const { return QFileInfo(folder.filePath(QStringLiteral("Ólafur - 慢.mp3"))).size(); }

  const std::string page = PlaylistPage({FixtureSong::Of(1, "慢", {"Ólafur"})});
  FixtureServices services;
  QTemporaryDir folder;
  ProgramState state;
  CoveringDialogs dialogs;
  XProbe probe{SharedDisplay()};
  std::unique_ptr<MainWindow> window;
  std::atomic<bool> ended{false};  // the run has come to its message box
};

TEST_F(BusyWindowDisplayTest, TheWindowAnswersPingsAndRepaintsWhatWasCovered) {
  QWidget* list = window->findChild<QListWidget*>(QStringLiteral("列表框1"));
  const QRect listArea = GlobalRect(list);
  const std::vector<std::uint8_t> before =
      probe.Pixels(listArea.x(), listArea.y(), listArea.width(), listArea.height());
  ASSERT_FALSE(before.empty());
  dialogs.cover = listArea.adjusted(20, 20, -20, -20);

  std::vector<std::optional<std::chrono::milliseconds>> pings;
  std::vector<std::uint8_t> during;
  StartWith([&](std::atomic<bool>& ended) {
    XProbe own(SharedDisplay());  // the probe of the test's thread
    while (!ended) {
      pings.push_back(own.Ping(WindowId(), kPingLimit));
      // The picture is taken after the first probes, well inside the run.
      if (pings.size() == 2)
        during = own.Pixels(listArea.x(), listArea.y(), listArea.width(), listArea.height());
      std::this_thread::sleep_for(250ms);
    }
  });

  EXPECT_EQ(SavedBytes(), static_cast<qint64>(kSongBytes));
  EXPECT_GE(pings.size(), 4u) << "the run was too short to probe";
  for (std::size_t i = 0; i < pings.size(); ++i) {
    EXPECT_TRUE(pings[i].has_value()) << "ping " << i << " was not answered within a second";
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
  StartWith([&](std::atomic<bool>&) {
    XProbe own(SharedDisplay());
    own.RequestClose(WindowId());
  });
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
  StartWith([&](std::atomic<bool>&) {
    const auto xdotool = [&](const std::string& arguments) {
      toolStatus.push_back(std::system((std::string(VELBROOK_XDOTOOL) + " " + arguments).c_str()));
    };
    xdotool("key 7");
    for (const QPoint& at : {stop, fetch, start}) {
      xdotool("mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }
  });
  EXPECT_EQ(toolStatus, (std::vector<int>{0, 0, 0, 0}));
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
