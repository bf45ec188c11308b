// While a run goes on, the window lets the window system's other events through but handles no input:
// what is posted to it during the run acts only after the run, and no command starts inside it.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <string>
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
  QTRY_VERIFY_WITH_TIMEOUT(PlaylistRequests() == 1, kSettleMs);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].edit, "57");
  EXPECT_EQ(seen[1].browsed, 2u);
  EXPECT_EQ(seen[1].fetches, 0u);
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "1", "2"}));
  EXPECT_EQ(services.playlistSite.LastRequest()->target, "/playlist?id=57");
  EXPECT_EQ(doomed, nullptr);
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

}  // namespace
}  // namespace velbrook::test
