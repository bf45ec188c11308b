// The stop command closes the file that GlobalDownloader has open and changes nothing else.
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "base/local_file.h"
#include "commands/program_state.h"
#include "commands/stop_download.h"
#include "download/file_downloader.h"
#include "tests/support/response_builders.h"
#include "tests/support/test_server.h"

namespace velbrook::test {
namespace {

constexpr std::size_t kSongBytes = 25000;  // three chunks for the downloader

class StopDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(folder.isValid());
    server.Serve("/song.mp3", test_support::OkResponse(std::string(kSongBytes, 's'), "audio/mpeg"));
    state.SetProcessedCount(1);
  }

  Text SongPath() const { return folder.filePath(QStringLiteral("song.mp3")).toStdString(); }
  qint64 SongSize() const { return QFileInfo(QString::fromStdString(SongPath())).size(); }

  test_support::TestServer server;
  QTemporaryDir folder;
  ProgramState state;
};

TEST_F(StopDownloadTest, OutsideADownloadChangesNothing) {
  const std::size_t openFiles = OpenFileCount();
  StopDownload(state);  // no download yet
  EXPECT_EQ(state.ProcessedCount(), 1);
  EXPECT_EQ(OpenFileCount(), openFiles);

  // Neither stop leaves a stop behind that would cut the next download short.
  FileDownloader& downloader = state.GlobalDownloader();
  ASSERT_EQ(downloader.DownloadHttp(server.Url("/song.mp3"), SongPath()), kDownloadOk);
  EXPECT_EQ(SongSize(), static_cast<qint64>(kSongBytes));
  StopDownload(state);  // after an ended download
  EXPECT_EQ(state.ProcessedCount(), 1);
  EXPECT_EQ(OpenFileCount(), openFiles);
  ASSERT_TRUE(QFile::remove(QString::fromStdString(SongPath())));
  ASSERT_EQ(downloader.DownloadHttp(server.Url("/song.mp3"), SongPath()), kDownloadOk);
  EXPECT_EQ(SongSize(), static_cast<qint64>(kSongBytes));
}

// No stop comes while a download runs; one made from inside the progress call shows that the stop
// reaches the file that GlobalDownloader has open.
TEST_F(StopDownloadTest, ClosesTheFileThatGlobalDownloaderHasOpen) {
  const std::size_t openFiles = OpenFileCount();
  int calls = 0;
  std::size_t openDuringFirstCall = 0;
  std::size_t openAfterStop = 0;
  const auto progress = [&](std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
    if (++calls > 1) return;
    openDuringFirstCall = OpenFileCount();
    StopDownload(state);
    openAfterStop = OpenFileCount();
  };
  (void)state.GlobalDownloader().DownloadHttp(server.Url("/song.mp3"), SongPath(), progress);

  EXPECT_GE(calls, 1);
  EXPECT_EQ(openDuringFirstCall, openFiles + 1);
  EXPECT_EQ(openAfterStop, openFiles);
  EXPECT_LT(SongSize(), static_cast<qint64>(kSongBytes));
}

}  // namespace
}  // namespace velbrook::test
