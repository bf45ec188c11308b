// The id box takes a pasted or dropped playlist link as the playlist's id, in every form of link,
// and refuses a link to something else with a message that says what it names.
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/window_fixture.h"

namespace velbrook::test {
namespace {

class PlaylistLinkBoxTest : public WindowTest {
 protected:
  // Pastes with the Ctrl+V shortcut on the box, so the text goes through the box's own paste
  // handling rather than through setText.
  void Paste(const std::string& text) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
    QTest::keyClick(Box(), Qt::Key_V, Qt::ControlModifier);
  }

  // Sends a drag-enter and then a drop at a point near the box's right end, in the order a real
  // drag delivers them.
  void Drop(const std::string& text) {
    QMimeData dragged;
    dragged.setText(QString::fromStdString(text));
    const QPoint end(Box()->width() - 2, Box()->height() / 2);
    const Qt::DropActions actions = Qt::CopyAction;
    QDragEnterEvent enter(end, actions, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Box(), &enter);
    QDropEvent drop(end, actions, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Box(), &drop);
  }

  QLineEdit* Box() const { return Find<QLineEdit>("编辑框1"); }
  std::string Status() const { return Find<QLabel>("标签2")->text().toStdString(); }
};

TEST_F(PlaylistLinkBoxTest, APastedOrDroppedPlaylistLinkBecomesItsId) {
  // Desktop, hash-routed, mobile and shared-text forms, plus another host with the same path, all
  // name playlist 123. Extra query fields and the text around the link are expected to be dropped.
  const std::vector<std::string> links = {
      "https://music.163.com/playlist?id=123",
      "https://music.163.com/#/playlist?id=123&userid=9",
      "https://y.music.163.com/m/playlist?id=123",
      "分享歌单: 我喜欢的音乐 https://y.music.163.com/m/playlist?id=123&userid=9 (来自@网易云音乐)",
      "http://elsewhere.example/x/playlist?id=123",
  };
  for (const bool dropped : {false, true}) {
    for (const std::string& link : links) {
      SCOPED_TRACE((dropped ? "dropped: " : "pasted: ") + link);
      Box()->clear();
      Box()->setFocus();
      QTest::keyClicks(Box(), "99");
      // Before each paste or drop the box holds 99, all selected, so a result of 123 shows the id
      // replaced the whole text rather than being inserted beside it.
      Box()->selectAll();
      dropped ? Drop(link) : Paste(link);
      EXPECT_EQ(Box()->text().toStdString(), "123");
      QTest::mouseClick(Find<QPushButton>("按钮1"), Qt::LeftButton);  // takes the focus
      // Checked after the button has taken the focus, so the id must have reached the window's
      // EditText and not only the widget.
      EXPECT_EQ(window->EditText(), "123");
    }
  }
}

TEST_F(PlaylistLinkBoxTest, ALinkToSomethingElseLeavesTheBoxAndSaysWhatItIs) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://music.163.com/#/album?id=5", "这是专辑的链接，不是歌单"},
      {"https://music.163.com/song?id=186016", "这是单曲的链接，不是歌单"},
      {"https://music.163.com/#/user/home?id=32953014", "这是用户主页的链接，不是歌单"},
      {"https://music.163.com/#/artist?id=6452", "这是歌手的链接，不是歌单"},
      {"https://163cn.tv/zKXfo9", "短链接：请先在浏览器中打开，再粘贴歌单的链接"},
      {"https://example.org/", "这个链接不是歌单的链接"},
  };
  // Each refusal keeps the typed 42 in the box and shows in the status label 标签2 what the link
  // names: an album, a song, a user page, an artist, a short link, or something else.
  for (const auto& [link, said] : cases) {
    SCOPED_TRACE(link);
    Box()->clear();
    Box()->setFocus();
    QTest::keyClicks(Box(), "42");
    Paste(link);
    EXPECT_EQ(Box()->text().toStdString(), "42");
    EXPECT_EQ(Status(), said);
  }
}

}  // namespace
}  // namespace velbrook::test
