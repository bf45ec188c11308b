// The window while a command waits for the network, on a real X server with a window manager: a
// playlist page, a resolver answer or a download that keeps it waiting for many seconds, as a slow or
// stalled server does, never leaves the window manager's pings unanswered for a second.
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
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

constexpr auto kPingLimit = 1000ms;
constexpr auto kProbeInterval = 250ms;
constexpr auto kRequestWait = 20s;
constexpr std::size_t kSongBytes = 256 * 1024;

// What the window manager saw while a command ran.
struct Probed {
  std::vector<std::optional<std::chrono::milliseconds>> pings;
  std::chrono::milliseconds slowest{0};
};

class WaitingWindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(XProbe(SharedDisplay()).Connected());
    dialogs.folderToChoose = Utf8ToText(folder.path().toStdString());
    window = std::make_unique<MainWindow>(
        state, ProgramSettings{services.PlaylistHost(), services.ResolverHost(), "example.test"}, dialogs);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void ListOneSong() {
    services.ServePlaylist("5", PlaylistPage({FixtureSong::Of(1, "慢", {"A"})}));
    window->SetCaption(Control::编辑框1, "5");
    Click("按钮1");
    ASSERT_EQ(window->ListCount(), 1);
  }

  void Click(const char* button) { window->findChild<QPushButton*>(QString::fromUtf8(button))->click(); }

  // Clicks the button and pings the window from a thread of its own, from the moment `server` has
  // received the request that keeps the command waiting until the command has ended.
  Probed ClickWhilePinging(const char* button, const test_support::TestServer& server) {
    Probed probed;
    std::atomic<bool> ended{false};
    std::atomic<bool> probing{true};
    const auto window_id = static_cast<std::uint32_t>(window->winId());
    std::thread prober([&] {
      XProbe probe(SharedDisplay());
      if (server.WaitForRequests(1, kRequestWait)) {
        while (!ended) {
          const std::optional<std::chrono::milliseconds> answer = probe.Ping(window_id, kPingLimit);
          probed.pings.push_back(answer);
          if (answer) probed.slowest = std::max(probed.slowest, *answer);
          std::this_thread::sleep_for(kProbeInterval);
        }
      }
      probing = false;
    });
    Click(button);
    ended = true;
    // A ping sent as the command ends is answered by the event loop, as in the program.
    const auto deadline = std::chrono::steady_clock::now() + kPingLimit + kProbeInterval + 5s;
    while (probing && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(5ms);
    }
    prober.join();
    return probed;
  }

  // Every ping answered within the limit, and enough of them to have covered the wait.
  static void ExpectAnswered(const Probed& probed, std::size_t atLeast) {
    EXPECT_GE(probed.pings.size(), atLeast) << "the wait was too short to probe";
    for (std::size_t i = 0; i < probed.pings.size(); ++i) {
      EXPECT_TRUE(probed.pings[i].has_value()) << "ping " << i << " was not answered within a second";
    }
    std::cout << probed.pings.size() << " pings, the slowest answered in " << probed.slowest.count()
              << " ms\n";
  }

  FixtureServices services;
  QTemporaryDir folder;
  ProgramState state;
  RecordingDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

TEST_F(WaitingWindowDisplayTest, APlaylistPageThatTakesTenSeconds) {
  test_support::Response slow = test_support::HtmlResponse(
      PlaylistPage({FixtureSong::Of(1, "慢", {"A"}), FixtureSong::Of(2, "迟", {"B"})}));
  slow.delayBeforeHeaders = 10s;
  services.playlistSite.Serve("/playlist", slow);
  window->SetCaption(Control::编辑框1, "5");
  const Probed probed = ClickWhilePinging("按钮1", services.playlistSite);
  ExpectAnswered(probed, 10);
  EXPECT_EQ(window->ListCount(), 2);
}

TEST_F(WaitingWindowDisplayTest, AResolverAnswerThatTakesEightSeconds) {
  ListOneSong();
  test_support::Response slow = test_support::JsonResponse("{\"url\":\"" + services.MediaUrl(1) + "\"}");
  slow.delayBeforeHeaders = 8s;
  services.AnswerResolver(1, slow);
  services.ServeSong(1, test_support::OkResponse(test_support::PatternBytes(kSongBytes, 3), "audio/mpeg"));
  services.ClearRequests();
  const Probed probed = ClickWhilePinging("按钮2", services.resolver);
  ExpectAnswered(probed, 8);
  EXPECT_EQ(Utf8(dialogs.messages.at(0)), "下载完成！");
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("A - 慢.mp3"))));
}

// The next song's answer, asked while the song before downloads, is waited for once that song has
// arrived: a wait for another thread's request, as alive as a wait for one of its own.
TEST_F(WaitingWindowDisplayTest, AResolverAnswerAskedAheadThatTakesEightSeconds) {
  services.ServePlaylist("5",
                         PlaylistPage({FixtureSong::Of(1, "快", {"A"}), FixtureSong::Of(2, "慢", {"A"})}));
  window->SetCaption(Control::编辑框1, "5");
  Click("按钮1");
  ASSERT_EQ(window->ListCount(), 2);
  test_support::Response slow = test_support::JsonResponse("{\"url\":\"" + services.MediaUrl(2) + "\"}");
  slow.delayBeforeHeaders = 8s;
  services.AnswerResolver(2, slow);
  for (const std::int64_t id : {1, 2}) {
    services.ServeSong(id, test_support::OkResponse(test_support::PatternBytes(kSongBytes, 3), "audio/mpeg"));
  }
  services.ClearRequests();
  const Probed probed = ClickWhilePinging("按钮2", services.resolver);
  ExpectAnswered(probed, 8);
  EXPECT_EQ(Utf8(dialogs.messages.at(0)), "下载完成！");
  EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("A - 慢.mp3"))));
}

TEST_F(WaitingWindowDisplayTest, ADownloadThatStallsForTwentySeconds) {
  ListOneSong();
  services.ServeSong(1,
                     test_support::Stalling(test_support::PatternBytes(kSongBytes, 3), 20s, kSongBytes / 2));
  services.ClearRequests();
  const Probed probed = ClickWhilePinging("按钮2", services.media);
  ExpectAnswered(probed, 20);
  // The server gives up after its stall: the song is not saved, and the box says why.
  EXPECT_EQ(Utf8(dialogs.messages.at(0)), "下载完成！\n其中1首下载失败\nA - 慢：收到的数据比声明的少");
}

}  // namespace
}  // namespace velbrook::test
