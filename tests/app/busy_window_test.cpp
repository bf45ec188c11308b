// While a run goes on, the window lets the window system's other events through but handles no input:
// what is posted to it during the run acts only after the run, and no command starts inside it.
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/command_window_fixture.h"
#include "tests/support/encoding.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

constexpr std::size_t kSongBytes = 25000;  // three chunks, so that the labels are repainted
constexpr int kSettleMs = 30000;

class BusyWindowTest : public CommandWindowTest {
 protected:
  void SetUp() override {
    // Every repaint is due, and with it a pass over the window system's events.
    ticks = [now = std::uint32_t{0}]() mutable { return now += MainWindow::kFrameMs; };
    CommandWindowTest::SetUp();
    services.ServePlaylist("5",
                           PlaylistPage({FixtureSong::Of(1, "一", {"A"}), FixtureSong::Of(2, "二", {"B"})}));
    for (std::int64_t id : {1, 2}) {
      services.ServeSong(id, test_support::OkResponse(test_support::PatternBytes(kSongBytes, 1)));
    }
    Fetch("5");
    ASSERT_EQ(window->ListCount(), 2);
    services.ClearRequests();
  }

  void PostClick(const char* name) {
    QPushButton* button = Find<QPushButton>(name);
    const QPointF centre = QRectF(button->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(button, new QMouseEvent(type, centre, button->mapToGlobal(centre),
                                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    }
  }

  void PostKey(const char* name, Qt::Key key, const QString& text) {
    QWidget* target = Find<QWidget>(name);
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
  }

  std::size_t PlaylistRequests() const { return services.playlistSite.RequestCount(); }
};

TEST_F(BusyWindowTest, WhatIsPostedDuringARunActsOnlyAfterIt) {
  QPointer<QObject> doomed = new QObject(window.get());
  doomed->deleteLater();
  PostKey("编辑框1", Qt::Key_7, QStringLiteral("7"));
  PostClick("按钮3");  // a stop, with nothing left to stop by then
  PostClick("按钮2");  // a second run
  QMetaObject::invokeMethod(Find<QPushButton>("按钮1"), "click", Qt::QueuedConnection);  // a fetch

  struct AtMessage {
    std::string edit;
    std::size_t browsed;
    std::size_t fetches;
    bool doomedAlive;
  };
  std::vector<AtMessage> seen;
  dialogs.whenMessageShown = [&] {
    seen.push_back(
        {Shown(Control::编辑框1), dialogs.browseTitles.size(), PlaylistRequests(), doomed != nullptr});
  };
  Start();
  ASSERT_EQ(seen.size(), 1u) << "a second run started inside the first";
  EXPECT_EQ(seen[0].edit, "5");
  EXPECT_EQ(seen[0].browsed, 1u);
  EXPECT_EQ(seen[0].fetches, 0u);
  EXPECT_TRUE(seen[0].doomedAlive);
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2"}));

  // Then the key, the second run and, after it, the fetch, in the order they came.
  ASSERT_TRUE(QTest::qWaitFor([&] { return PlaylistRequests() == 1; }, kSettleMs));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].edit, "57");
  EXPECT_EQ(seen[1].browsed, 2u);
  EXPECT_EQ(seen[1].fetches, 0u);
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "1", "2"}));
  EXPECT_EQ(services.playlistSite.LastRequest()->target, "/playlist?id=57");
  EXPECT_EQ(doomed, nullptr);
}

// A text dropped on the id box during a run changes it only after the run, as typing would, though
// the drag's own data is gone by then.
TEST_F(BusyWindowTest, ADropDuringARunActsOnlyAfterIt) {
  QLineEdit* edit = Find<QLineEdit>("编辑框1");
  auto dragged = std::make_unique<QMimeData>();
  dragged->setText(QStringLiteral("77"));
  // A drag enters the box and drops there, at its end.
  const QPoint end(edit->width() - 2, edit->height() / 2);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  QCoreApplication::postEvent(
      edit, new QDragEnterEvent(end, actions, dragged.get(), Qt::LeftButton, Qt::NoModifier));
  QCoreApplication::postEvent(edit,
                              new QDropEvent(end, actions, dragged.get(), Qt::LeftButton, Qt::NoModifier));
  std::string atMessage;
  dialogs.whenMessageShown = [&] {
    atMessage = Shown(Control::编辑框1);
    dragged.reset();
  };
  Start();
  EXPECT_EQ(atMessage, "5");
  EXPECT_EQ(dragged, nullptr) << "the run did not end";
  EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == QStringLiteral("577"); }, kSettleMs))
      << edit->text().toStdString();
}

TEST_F(BusyWindowTest, ACloseRequestDuringARunClosesTheWindowAfterIt) {
  QCoreApplication::postEvent(window.get(), new QCloseEvent);
  PostClick("按钮2");  // meant for a window that is closed by then
  bool visibleAtMessage = false;
  QStringList savedAtMessage;
  dialogs.whenMessageShown = [&] {
    visibleAtMessage = window->isVisible();
    savedAtMessage = FolderEntries();
  };
  Start();
  EXPECT_TRUE(visibleAtMessage);
  EXPECT_EQ(savedAtMessage.size(), 2);
  EXPECT_FALSE(window->isVisible());
  QTest::qWait(100);
  EXPECT_EQ(dialogs.browseTitles.size(), 1u);
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

// While the run waits for a slow resolver answer the window handles the window system's events, but a
// close request and a click that come meanwhile still wait for the end of the run.
TEST_F(BusyWindowTest, WhileTheNetworkKeepsTheRunWaitingOnlyInputAndCloseWait) {
  class Recorder : public QObject {
   public:
    std::atomic<bool> handled{false};
    bool event(QEvent* event) override {
      if (event->type() != QEvent::User) return QObject::event(event);
      handled = true;
      return true;
    }
  } other;
  // Made here, posted by the resolver's thread while the run waits for its answer.
  QPushButton* start = Find<QPushButton>("按钮2");
  const QPointF centre = QRectF(start->rect()).center();
  std::vector<std::pair<QObject*, QEvent*>> toPost = {
      {&other, new QEvent(QEvent::User)},
      {window.get(), new QCloseEvent},
      {start, new QMouseEvent(QEvent::MouseButtonPress, centre, start->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier)},
      {start, new QMouseEvent(QEvent::MouseButtonRelease, centre, start->mapToGlobal(centre), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier)},
  };
  std::atomic<bool> handledBeforeAnswer{false};
  services.resolver.Handle("/music/api.php", [&](const test_support::RecordedRequest& request) {
    if (!toPost.empty()) {
      for (auto& [receiver, event] : toPost) QCoreApplication::postEvent(receiver, event);
      toPost.clear();
      // The answer comes once the window has handled the event, or after two seconds.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!other.handled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      handledBeforeAnswer = other.handled.load();
    }
    return test_support::JsonResponse(
        "{\"url\":\"" + services.MediaUrl(std::stoll(request.QueryParam("id").value_or("0"))) + "\"}");
  });
  bool visibleAtMessage = false;
  dialogs.whenMessageShown = [&] { visibleAtMessage = window->isVisible(); };
  Start();
  EXPECT_TRUE(toPost.empty());
  EXPECT_TRUE(handledBeforeAnswer) << "the window handled no event while the network kept it waiting";
  EXPECT_TRUE(visibleAtMessage);
  EXPECT_EQ(FolderEntries().size(), 2);
  EXPECT_FALSE(window->isVisible());
  QTest::qWait(100);
  EXPECT_EQ(dialogs.browseTitles.size(), 1u) << "the click started a second run";
}

}  // namespace
}  // namespace velbrook::test
