/*
 * Drives the main window's download command through CommandWindowTest's Start against fixture
 * services: a playlist host, a resolver and a media host. Each test checks the files left in the
 * chosen folder, the requests made, the caption of 标签2 and the messages shown. ListSongs serves
 * the playlist and every song and fetches the list so the window is ready. It then clears the
 * recorded requests so each test counts only its runs' own. The tests cover repeated runs,
 * cancelled or empty input, large identifiers, unsafe or overlong names, failing services, files
 * left over from earlier runs, a file-size limit and encoded bodies.
 */
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/command_window_fixture.h"
#include "tests/support/encoding.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using test_support::PatternBytes;
using test_support::Response;

// Playlist id used by every fetch in this file.
constexpr char kPlaylistId[] = "5";
constexpr std::size_t kSongBytes = 25000;  // three chunks for the downloader

// Each song has a length and bytes of its own.
std::string SongBytes(std::int64_t id) {
  // The length is 25000 plus id mod 1000, and the pattern is seeded by the id cut to 32 bits. Id 3
  // gives 25003 bytes, so a file holding the wrong song fails the comparison.
  return PatternBytes(kSongBytes + static_cast<std::uint64_t>(id) % 1000, static_cast<std::uint32_t>(id));
}

std::string ReadFile(const QString& path) {
  QFile file(path);
  // "(missing)" equals no expected content, so an absent file fails the comparison instead of
  // reading as empty.
  if (!file.open(QIODevice::ReadOnly)) return "(missing)";
  const QByteArray bytes = file.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QStringList Names(std::initializer_list<const char*> utf8) {
  QStringList names;
  for (const char* name : utf8) names << QString::fromUtf8(name);
  // Sorted, so the expected names have a fixed order to compare against.
  names.sort();
  return names;
}

class RunDownloadsTest : public CommandWindowTest {
 protected:
  // Lists the songs with a fetch, each served by the media host with bytes of its own.
  void ListSongs(const std::vector<FixtureSong>& songs) {
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
    for (const FixtureSong& song : songs) {
      // Fixture ids are text; stoll keeps ids beyond 32 bits and negative ones exact.
      const std::int64_t id = std::stoll(*song.id);
      services.ServeSong(id, test_support::OkResponse(SongBytes(id), "audio/mpeg"));
    }
    Fetch(kPlaylistId);
    ASSERT_EQ(window->ListCount(), static_cast<int>(songs.size()));
    // Drops the fetch's requests so that counts afterwards cover only the run.
    services.ClearRequests();
  }

  std::vector<FixtureSong> FiveSongs() const {
    return {FixtureSong::Of(1, "晴天", {"周杰伦"}), FixtureSong::Of(2, "十年", {"陈奕迅"}),
            FixtureSong::Of(3, "倔强 🎸", {"五月天"}), FixtureSong::Of(4, "𠮷", {"Ólafur"}),
            FixtureSong::Of(5, "Bohemian Rhapsody", {"Queen"})};
  }
};

TEST_F(RunDownloadsTest, ARunSavesEverySongAndASecondRunOnlyAsksTheResolver) {
  ListSongs(FiveSongs());
  Start();
  ASSERT_EQ(dialogs.browseTitles.size(), 1u);
  EXPECT_EQ(Utf8(dialogs.browseTitles[0]), "选择下载目录");
  EXPECT_EQ(FolderEntries(), Names({"周杰伦 - 晴天.mp3", "陈奕迅 - 十年.mp3", "五月天 - 倔强 🎸.mp3",
                                    "Ólafur - 𠮷.mp3", "Queen - Bohemian Rhapsody.mp3"}));
  EXPECT_EQ(ReadFile(SongPath("周杰伦 - 晴天.mp3")), SongBytes(1));
  EXPECT_EQ(ReadFile(SongPath("五月天 - 倔强 🎸.mp3")), SongBytes(3));
  EXPECT_EQ(ReadFile(SongPath("Ólafur - 𠮷.mp3")), SongBytes(4));
  EXPECT_EQ(ReadFile(SongPath("Queen - Bohemian Rhapsody.mp3")), SongBytes(5));
  // The resolver is asked once per song, in list order, and the last request shows the query form
  // with id 5.
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(services.resolver.LastRequest()->target, "/music/api.php?source=netease&types=url&id=5");
  EXPECT_EQ(services.MediaRequestCount(), 5u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有5条记录");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));

  services.ClearRequests();
  // Every file exists now, so the resolver is still asked for each song but nothing is downloaded.
  // The caption adds this run's 5 to the earlier 5 and shows 10.
  Start();
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(services.MediaRequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有10条记录");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！", "下载完成！"}));
  EXPECT_EQ(ReadFile(SongPath("陈奕迅 - 十年.mp3")), SongBytes(2));
  // The scratch folder holds only the download folder, so no temporary file was left beside it.
  EXPECT_EQ(ScratchEntries(), Names({"下载"}));
}

TEST_F(RunDownloadsTest, NothingIsRequestedWithoutAFolderOrWithoutSongs) {
  ListSongs(FiveSongs());
  // Preset to 7 so the caption shows that a cancelled run counts nothing, yet still ends with the
  // message.
  state.SetProcessedCount(7);
  dialogs.folderToChoose.clear();  // the user cancels
  Start();
  EXPECT_EQ(services.resolver.RequestCount() + services.MediaRequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));

  // An empty list with a folder chosen also requests nothing and still shows the message.
  window->ClearList();
  dialogs.folderToChoose = FolderText();
  Start();
  EXPECT_EQ(services.resolver.RequestCount() + services.MediaRequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_TRUE(FolderEntries().isEmpty());

  // Only the fetch sets the ready caption; without it no folder is asked for.
  window->AddListItem("X - Y", 1);
  window->SetCaption(Control::按钮2, Utf8ToText("别的"));
  Start();
  // The two browses come from the first two runs; this run adds none.
  EXPECT_EQ(dialogs.browseTitles.size(), 2u);
  EXPECT_EQ(services.resolver.RequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");
  EXPECT_EQ(Messages().size(), 3u);
}

TEST_F(RunDownloadsTest, IdentifiersBeyondThirtyTwoBitsReachTheResolverExactly) {
  // The first two ids do not fit a signed 32-bit integer. The third song is built from its text
  // fields so its id is the text "-1".
  ListSongs({FixtureSong::Of(2147483648, "大", {"X"}), FixtureSong::Of(9007199254740991, "更大", {"X"}),
             FixtureSong{"-1", "负", std::vector<FixtureArtist>{{"X"}}}});
  Start();
  // Each id reaches the resolver as its exact decimal text, in list order.
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"2147483648", "9007199254740991", "-1"}));
  EXPECT_EQ(ReadFile(SongPath("X - 更大.mp3")), SongBytes(9007199254740991));
}

TEST_F(RunDownloadsTest, EveryFileStaysDirectlyInsideTheFolder) {
  const std::string longTitle(300, 'L');
  const std::string longChinese(100 * 3, ' ');
  std::string hundredSongs;
  for (int i = 0; i < 100; ++i) hundredSongs += "歌";  // 300 bytes of UTF-8
  // Artists and titles with "..", slashes, tabs, newlines, DEL and \x01, and titles of 300 bytes,
  // all of which must end up as a single name inside the folder.
  ListSongs({FixtureSong::Of(1, "../../逃出去", {".."}), FixtureSong::Of(2, "AC/DC", {"/abs/path"}),
             FixtureSong::Of(3,
                             "tab\there\nnew\x7f"
                             "del",
                             {"\x01"}),
             FixtureSong::Of(4, longTitle, {"Long"}), FixtureSong::Of(5, hundredSongs, {"长"})});
  Start();

  // "Long - " is 7 bytes, so 239 letters make 246 bytes before ".mp3", 250 bytes in all.
  const std::string longName = "Long - " + std::string(246 - 7, 'L') + ".mp3";
  std::string chineseName = "长 - ";  // 3 + 3 bytes, then 80 whole characters of 3 bytes
  // 6 + 80 × 3 = 246 bytes, the same cut as the Latin name; 246 is a multiple of 3 after the
  // prefix, so no character is split.
  for (int i = 0; i < 80; ++i) chineseName += "歌";
  chineseName += ".mp3";
  // Slashes and control characters become "_". Dots are kept, and the " - " joining artist and
  // title stops a name from being only "..".
  EXPECT_EQ(FolderEntries(), Names({".. - .._.._逃出去.mp3", "_abs_path - AC_DC.mp3",
                                    "_ - tab_here_new_del.mp3", longName.c_str(), chineseName.c_str()}));
  EXPECT_EQ(ReadFile(SongPath(longName.c_str())), SongBytes(4));
  EXPECT_EQ(ReadFile(SongPath(chineseName.c_str())), SongBytes(5));
  EXPECT_EQ(ScratchEntries(), Names({"下载"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));
}

// A failed song leaves no file under its name and no temporary file, is counted in the message box,
// and is saved by a later run once its services behave.
TEST_F(RunDownloadsTest, FailedSongsAreCountedAndSavedByALaterRun) {
  // Every song after the first fails differently. Song 2 gets a 404 page, 3 a reset after 12000
  // bytes, 4 a closed connection after 12000 bytes. Song 5 gets a null url, 6 a 404 from the
  // resolver, 7 a reply that is not JSON.
  ListSongs({FixtureSong::Of(1, "好", {"A"}), FixtureSong::Of(2, "媒体404", {"A"}),
             FixtureSong::Of(3, "断开", {"A"}), FixtureSong::Of(4, "短了", {"A"}),
             FixtureSong::Of(5, "空地址", {"A"}), FixtureSong::Of(6, "问不到", {"A"}),
             FixtureSong::Of(7, "不是JSON", {"A"})});
  services.ServeSong(2, test_support::NotFoundHtml());
  services.ServeSong(3, test_support::CutMidBody(SongBytes(3), 12000, test_support::CutMode::kReset));
  services.ServeSong(4, test_support::CutMidBody(SongBytes(4), 12000, test_support::CutMode::kClose));
  services.AnswerResolver(5, test_support::JsonResponse("{\"url\":null}"));
  services.AnswerResolver(6, test_support::NotFoundHtml());
  services.AnswerResolver(7, test_support::OkResponse("url=http://nowhere/", "text/plain"));
  Start();
  // Only the good song is saved; no .part file is listed for the failed ones.
  EXPECT_EQ(FolderEntries(), Names({"A - 好.mp3"}));
  // The failures are counted on a second line of the one message.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！\n其中6首下载失败"}));
  // The caption counts all seven listed songs, failed ones included.
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");

  for (std::int64_t id = 2; id <= 4; ++id) services.ServeSong(id, test_support::OkResponse(SongBytes(id)));
  for (std::int64_t id = 5; id <= 7; ++id) {
    // The resolver now points each id at the media host's URL for that song.
    services.AnswerResolver(id, test_support::JsonResponse("{\"url\":\"" + services.MediaUrl(id) + "\"}"));
    services.ServeSong(id, test_support::OkResponse(SongBytes(id)));
  }
  Start();
  // All seven now exist, so the earlier failures left nothing behind that blocked their names.
  EXPECT_EQ(FolderEntries().size(), 7);
  EXPECT_EQ(ReadFile(SongPath("A - 断开.mp3")), SongBytes(3));
  EXPECT_EQ(ReadFile(SongPath("A - 短了.mp3")), SongBytes(4));
  EXPECT_EQ(ReadFile(SongPath("A - 不是JSON.mp3")), SongBytes(7));
  EXPECT_EQ(Messages().back(), "下载完成！");
}

TEST_F(RunDownloadsTest, ExistingFilesAndLeftoversOfAnEarlierRun) {
  ListSongs({FixtureSong::Of(1, "已有", {"A"}), FixtureSong::Of(2, "残留", {"A"}),
             FixtureSong::Of(3, "链接", {"A"})});
  // ASSERT inside a lambda returns only from the lambda, so a failed write is recorded but the
  // test goes on.
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  };
  write(SongPath("A - 已有.mp3"), "mine");
  // A leftover .part longer than the song must be replaced, not appended to or kept; the saved
  // file is exactly the song.
  write(SongPath("A - 残留.mp3.part"), QByteArray(100000, 'g'));  // longer than the song
  const QString outside = scratch.filePath(QStringLiteral("outside"));
  write(outside, "keep");
  // The .part name is a symbolic link to a file outside the folder; the run must not write through
  // it, and "outside" keeps its bytes.
  ASSERT_TRUE(QFile::link(outside, SongPath("A - 链接.mp3.part")));
  Start();

  EXPECT_EQ(ReadFile(SongPath("A - 已有.mp3")), "mine");  // never replaced
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "3"}));
  // The resolver is asked for all three songs, but the media host only for the two without a
  // finished file.
  EXPECT_EQ(services.MediaRequestCount(), 2u);
  EXPECT_EQ(ReadFile(SongPath("A - 残留.mp3")), SongBytes(2));
  EXPECT_EQ(ReadFile(SongPath("A - 链接.mp3")), SongBytes(3));
  EXPECT_EQ(ReadFile(outside), "keep");
  // No .part names remain after the run.
  EXPECT_EQ(FolderEntries(), Names({"A - 已有.mp3", "A - 残留.mp3", "A - 链接.mp3"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));
}

// The downloader goes on past a failed write (a full disk); the short file must not pass for the song.
TEST_F(RunDownloadsTest, ASongWhoseWritesFailIsNotSaved) {
  ListSongs({FixtureSong::Of(1, "写不下", {"A"})});
  // The current limits are saved so they can be restored right after the run.
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  rlimit limited = unlimited;
  limited.rlim_cur = kSongBytes / 2;  // writes beyond this fail with EFBIG
  // SIGXFSZ would end the test process once a write passes the limit; ignored, the write fails
  // with EFBIG instead.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Start();
  // Restored before any check, so a failed expectation cannot leave the limit or the handler in
  // place for later tests.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  (void)std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(services.MediaRequestCount(), 1u);
  // The short file is not moved into place under the song's name.
  EXPECT_TRUE(FolderEntries().isEmpty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！\n其中1首下载失败"}));
}

// An encoded body announces its encoded length; the file holds the decoded song all the same.
TEST_F(RunDownloadsTest, AnEncodedBodyIsSavedDecoded) {
  ListSongs({FixtureSong::Of(1, "压缩", {"A"}), FixtureSong::Of(2, "分块", {"A"})});
  // Song 1 is served gzip-encoded and song 2 with chunked transfer, and both must be saved as the
  // plain song bytes.
  services.ServeSong(1, test_support::GzipEncoded(SongBytes(1)));
  services.ServeSong(2, test_support::Chunked(SongBytes(2)));
  Start();
  EXPECT_EQ(ReadFile(SongPath("A - 压缩.mp3")), SongBytes(1));
  EXPECT_EQ(ReadFile(SongPath("A - 分块.mp3")), SongBytes(2));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));
}

}  // namespace
}  // namespace velbrook::test
