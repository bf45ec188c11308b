// A command that runs out of memory ends the way its failure path does, never the program: the
// window's operations are wrapped so that one of them throws std::bad_alloc where a large page or
// answer would.
#include <QFile>

#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/local_file.h"
#include "commands/fetch_song_list.h"
#include "commands/run_downloads.h"
#include "commands/window_operations.h"
#include "tests/commands/command_fixture.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

constexpr char kPlaylistId[] = "7";

// The window, except that the chosen list addition or item read throws.
class FailingWindow : public WindowOperations {
 public:
  explicit FailingWindow(WindowOperations& window) : window_(window) {}

  int failAddition = -1;          // the 0-based call of AddListItem that throws
  mutable int failItemRead = -1;  // the list item whose next text read throws
  bool failProgress = false;      // the next repaint of 标签3, from inside a download

  Text EditText() const override { return window_.EditText(); }
  Text Caption(Control control) const override { return window_.Caption(control); }
  void SetCaption(Control control, const Text& caption) override { window_.SetCaption(control, caption); }
  void RepaintNow(Control control) override {
    if (control == Control::标签3 && failProgress) {
      failProgress = false;
      throw std::bad_alloc();
    }
    window_.RepaintNow(control);
  }
  void ClearList() override { window_.ClearList(); }
  void AddListItem(const Text& text, std::int64_t value) override {
    if (additions_++ == failAddition) throw std::bad_alloc();
    window_.AddListItem(text, value);
  }
  int ListCount() const override { return window_.ListCount(); }
  Text ListItemText(int index) const override {
    if (index == failItemRead) {
      failItemRead = -1;
      throw std::bad_alloc();
    }
    return window_.ListItemText(index);
  }
  std::int64_t ListItemValue(int index) const override { return window_.ListItemValue(index); }
  Text BrowseForFolder(const Text& title) override { return window_.BrowseForFolder(title); }
  void ShowMessage(const Text& text) override { window_.ShowMessage(text); }

 private:
  WindowOperations& window_;
  int additions_ = 0;
};

class AllocationFailureTest : public CommandTest {
 protected:
  void ServeThreeSongs() {
    services.ServePlaylist(kPlaylistId,
                           PlaylistPage({FixtureSong::Of(1, "一", {"A"}), FixtureSong::Of(2, "二", {"A"}),
                                         FixtureSong::Of(3, "三", {"A"})}));
    for (std::int64_t id = 1; id <= 3; ++id)
      services.ServeSong(id, test_support::OkResponse("song " + std::to_string(id)));
    window.SetCaption(Control::编辑框1, kPlaylistId);
  }
};

TEST_F(AllocationFailureTest, AFetchThatRunsOutOfMemoryListsNothing) {
  ServeThreeSongs();
  FailingWindow failing(window);
  failing.failAddition = 1;  // the second song
  const FetchResult result = FetchSongList(failing, services.PlaylistHost());
  EXPECT_EQ(result.failure, FetchFailure::kOutOfMemory);
  EXPECT_EQ(result.listed, 0);
  EXPECT_EQ(window.ListCount(), 0);
  EXPECT_EQ(Shown(Control::标签2), "共采集到0首歌");
}

TEST_F(AllocationFailureTest, ASongThatRunsOutOfMemoryFailsAndTheRunGoesOn) {
  ServeThreeSongs();
  Fetch(kPlaylistId);
  ASSERT_EQ(window.ListCount(), 3);
  FailingWindow failing(window);
  failing.failItemRead = 1;
  const std::size_t filesBefore = OpenFileCount();
  const RunSummary summary = RunDownloads(failing, state, services.ResolverHost());
  EXPECT_EQ(summary.takenUp, 3);
  EXPECT_EQ(summary.failed, 1);
  EXPECT_EQ(FolderEntries(), (QStringList{QString::fromUtf8("A - 一.mp3"), QString::fromUtf8("A - 三.mp3")}));
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{"下载完成！\n其中1首下载失败\nA - 二：数据太大，不像一首歌"}));

  // Out of memory in the middle of a download: its file is closed and removed.
  ASSERT_TRUE(QFile::remove(SongPath("A - 一.mp3")));
  failing.failProgress = true;
  const RunSummary second = RunDownloads(failing, state, services.ResolverHost());
  EXPECT_EQ(second.failed, 1);
  EXPECT_EQ(OpenFileCount(), filesBefore);
  EXPECT_EQ(FolderEntries(), (QStringList{QString::fromUtf8("A - 三.mp3"), QString::fromUtf8("A - 二.mp3")}));
}

}  // namespace
}  // namespace velbrook::test
