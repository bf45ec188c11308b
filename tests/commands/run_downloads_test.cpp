#include <sys/resource.h>

#include <QFile>

#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/program_state.h"
#include "commands/run_downloads.h"
#include "commands/song_result.h"
#include "tests/commands/command_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/encoding.h"
#include "tests/support/response_builders.h"
#include "tests/support/test_files.h"

namespace velbrook::test {
namespace {

using test_support::PatternBytes;
using test_support::Response;

constexpr char kPlaylistId[] = "5";
constexpr std::size_t kSongBytes = 25000;  // three chunks for the downloader

// Each song has a length and bytes of its own.
std::string SongBytes(std::int64_t id) {
  return PatternBytes(kSongBytes + static_cast<std::uint64_t>(id) % 1000, static_cast<std::uint32_t>(id));
}

std::string ReadFile(const QString& path) {
  return test_support::ReadWholeFile(path.toStdString()).value_or("(missing)");
}

QStringList Names(std::initializer_list<const char*> utf8) {
  QStringList names;
  for (const char* name : utf8) names << QString::fromUtf8(name);
  names.sort();
  return names;
}

constexpr std::size_t kMaxAnswerBytes = std::size_t{1} << 20;

// A resolver answer of exactly `bytes` bytes that gives `mediaUrl`.
Response AnswerOfBytes(const std::string& mediaUrl, std::size_t bytes) {
  const std::string head = "{\"url\":\"" + mediaUrl + "\",\"pad\":\"";
  return test_support::JsonResponse(head + std::string(bytes - head.size() - 2, 'p') + "\"}");
}

class RunDownloadsTest : public CommandTest {
 protected:
  // Lists the songs with a fetch, each served by the media host with bytes of its own.
  void ListSongs(const std::vector<FixtureSong>& songs) {
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
    for (const FixtureSong& song : songs) {
      const std::int64_t id = std::stoll(*song.id);
      services.ServeSong(id, test_support::OkResponse(SongBytes(id), "audio/mpeg"));
    }
    Fetch(kPlaylistId);
    ASSERT_EQ(window.ListCount(), static_cast<int>(songs.size()));
    services.ClearRequests();
    window.repaints.clear();
  }

  // What the run painted: each song's status and the last progress painted after it.
  std::vector<std::string> PaintedStatusesAndLastProgress() const {
    std::vector<std::string> painted;
    bool afterProgress = false;
    for (const FakeWindow::Repaint& repaint : window.repaints) {
      const bool progress = repaint.control == Control::标签3;
      if (progress && afterProgress) painted.pop_back();
      painted.push_back(Utf8(repaint.caption));
      afterProgress = progress;
    }
    return painted;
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
  ASSERT_EQ(window.browseTitles.size(), 1u);
  EXPECT_EQ(Utf8(window.browseTitles[0]), "选择下载目录");
  EXPECT_EQ(FolderEntries(), Names({"周杰伦 - 晴天.mp3", "陈奕迅 - 十年.mp3", "五月天 - 倔强 🎸.mp3",
                                    "Ólafur - 𠮷.mp3", "Queen - Bohemian Rhapsody.mp3"}));
  EXPECT_EQ(ReadFile(SongPath("周杰伦 - 晴天.mp3")), SongBytes(1));
  EXPECT_EQ(ReadFile(SongPath("五月天 - 倔强 🎸.mp3")), SongBytes(3));
  EXPECT_EQ(ReadFile(SongPath("Ólafur - 𠮷.mp3")), SongBytes(4));
  EXPECT_EQ(ReadFile(SongPath("Queen - Bohemian Rhapsody.mp3")), SongBytes(5));
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(services.resolver.LastRequest()->target, "/music/api.php?source=netease&types=url&id=5");
  EXPECT_EQ(services.MediaRequestCount(), 5u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有5条记录");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));
  EXPECT_EQ(PaintedStatusesAndLastProgress(),
            (std::vector<std::string>{
                "正在处理【周杰伦 - 晴天】", "已下载：25001  总大小25001", "正在处理【陈奕迅 - 十年】",
                "已下载：25002  总大小25002", "正在处理【五月天 - 倔强 🎸】", "已下载：25003  总大小25003",
                "正在处理【Ólafur - 𠮷】", "已下载：25004  总大小25004",
                "正在处理【Queen - Bohemian Rhapsody】", "已下载：25005  总大小25005"}));

  services.ClearRequests();
  Start();
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(services.MediaRequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有10条记录");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！", "下载完成！\n其中5首已存在，未重新下载"}));
  EXPECT_EQ(ReadFile(SongPath("陈奕迅 - 十年.mp3")), SongBytes(2));
  EXPECT_EQ(ScratchEntries(), Names({"下载"}));
}

TEST_F(RunDownloadsTest, NothingIsRequestedWithoutAFolderOrWithoutSongs) {
  ListSongs(FiveSongs());
  state.SetProcessedCount(7);
  window.folderToChoose.clear();  // the user cancels
  Start();
  EXPECT_EQ(services.resolver.RequestCount() + services.MediaRequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));

  window.ClearList();
  window.folderToChoose = FolderText();
  Start();
  EXPECT_EQ(services.resolver.RequestCount() + services.MediaRequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_TRUE(FolderEntries().isEmpty());

  // Only the fetch sets the ready caption; without it no folder is asked for.
  window.AddListItem("X - Y", 1);
  window.SetCaption(Control::按钮2, Utf8ToText("别的"));
  Start();
  EXPECT_EQ(window.browseTitles.size(), 2u);
  EXPECT_EQ(services.resolver.RequestCount(), 0u);
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");
  EXPECT_EQ(Messages().size(), 3u);
}

TEST_F(RunDownloadsTest, IdentifiersBeyondThirtyTwoBitsReachTheResolverExactly) {
  ListSongs({FixtureSong::Of(2147483648, "大", {"X"}), FixtureSong::Of(9007199254740991, "更大", {"X"}),
             FixtureSong{"-1", "负", std::vector<FixtureArtist>{{"X"}}}});
  Start();
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"2147483648", "9007199254740991", "-1"}));
  EXPECT_EQ(ReadFile(SongPath("X - 更大.mp3")), SongBytes(9007199254740991));
}

TEST_F(RunDownloadsTest, EveryFileStaysDirectlyInsideTheFolder) {
  const std::string longTitle(300, 'L');
  const std::string longChinese(100 * 3, ' ');
  std::string hundredSongs;
  for (int i = 0; i < 100; ++i) hundredSongs += "歌";  // 300 bytes of UTF-8
  ListSongs({FixtureSong::Of(1, "../../逃出去", {".."}), FixtureSong::Of(2, "AC/DC", {"/abs/path"}),
             FixtureSong::Of(3,
                             "tab\there\nnew\x7f"
                             "del",
                             {"\x01"}),
             FixtureSong::Of(4, longTitle, {"Long"}), FixtureSong::Of(5, hundredSongs, {"长"}),
             FixtureSong::Of(6, "Live? <1|2>", {"AC\\DC: \"x\"*"})});
  Start();

  const std::string longName = "Long - " + std::string(246 - 7, 'L') + ".mp3";
  std::string chineseName = "长 - ";  // 3 + 3 bytes, then 80 whole characters of 3 bytes
  for (int i = 0; i < 80; ++i) chineseName += "歌";
  chineseName += ".mp3";
  EXPECT_EQ(FolderEntries(),
            Names({".. - .._.._逃出去.mp3", "_abs_path - AC_DC.mp3", "_ - tab_here_new_del.mp3",
                   longName.c_str(), chineseName.c_str(), "AC＼DC： ＂x＂＊ - Live？ ＜1｜2＞.mp3"}));
  EXPECT_EQ(ReadFile(SongPath(longName.c_str())), SongBytes(4));
  EXPECT_EQ(ReadFile(SongPath(chineseName.c_str())), SongBytes(5));
  EXPECT_EQ(ScratchEntries(), Names({"下载"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));
}

// A failed song leaves no file under its name and no temporary file, is counted in the message box,
// and is saved by a later run once its services behave.
TEST_F(RunDownloadsTest, FailedSongsAreCountedAndSavedByALaterRun) {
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
  EXPECT_EQ(FolderEntries(), Names({"A - 好.mp3"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！\n其中6首下载失败\n"
                                                  "A - 媒体404：音乐服务器回应HTTP 404\n"
                                                  "A - 断开：收到的数据比声明的少\n"
                                                  "A - 短了：收到的数据比声明的少\n"
                                                  "A - 空地址：解析服务没有给出歌曲地址\n"
                                                  "A - 问不到：解析服务回应HTTP 404\n"
                                                  "A - 不是JSON：解析服务没有给出歌曲地址"}));
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有7条记录");

  for (std::int64_t id = 2; id <= 4; ++id) services.ServeSong(id, test_support::OkResponse(SongBytes(id)));
  for (std::int64_t id = 5; id <= 7; ++id) {
    services.AnswerResolver(id, test_support::JsonResponse("{\"url\":\"" + services.MediaUrl(id) + "\"}"));
    services.ServeSong(id, test_support::OkResponse(SongBytes(id)));
  }
  Start();
  EXPECT_EQ(FolderEntries().size(), 7);
  EXPECT_EQ(ReadFile(SongPath("A - 断开.mp3")), SongBytes(3));
  EXPECT_EQ(ReadFile(SongPath("A - 短了.mp3")), SongBytes(4));
  EXPECT_EQ(ReadFile(SongPath("A - 不是JSON.mp3")), SongBytes(7));
  EXPECT_EQ(Messages().back(), "下载完成！\n其中1首已存在，未重新下载");
}

TEST_F(RunDownloadsTest, ExistingFilesAndLeftoversOfAnEarlierRun) {
  ListSongs({FixtureSong::Of(1, "已有", {"A"}), FixtureSong::Of(2, "残留", {"A"}),
             FixtureSong::Of(3, "链接", {"A"})});
  const auto write = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  };
  write(SongPath("A - 已有.mp3"), "mine");
  write(SongPath("A - 残留.mp3.part"), QByteArray(100000, 'g'));  // longer than the song
  const QString outside = scratch.filePath(QStringLiteral("outside"));
  write(outside, "keep");
  ASSERT_TRUE(QFile::link(outside, SongPath("A - 链接.mp3.part")));
  Start();

  EXPECT_EQ(ReadFile(SongPath("A - 已有.mp3")), "mine");  // never replaced
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(services.MediaRequestCount(), 2u);
  EXPECT_EQ(ReadFile(SongPath("A - 残留.mp3")), SongBytes(2));
  EXPECT_EQ(ReadFile(SongPath("A - 链接.mp3")), SongBytes(3));
  EXPECT_EQ(ReadFile(outside), "keep");
  EXPECT_EQ(FolderEntries(), Names({"A - 已有.mp3", "A - 残留.mp3", "A - 链接.mp3"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！\n其中1首已存在，未重新下载"}));
}

// The resolver's answer is JSON, hence UTF-8, whatever else it holds; a media address beyond ASCII
// reaches the media host percent-encoded as UTF-8.
TEST_F(RunDownloadsTest, ResolverAnswersAreReadAsUtf8) {
  ListSongs({FixtureSong::Of(1, "中文消息", {"A"}), FixtureSong::Of(2, "中文地址", {"A"})});
  services.AnswerResolver(
      1, test_support::JsonResponse("{\"url\":\"" + services.MediaUrl(1) + "\",\"msg\":\"中\"}"));
  services.AnswerResolver(
      2, test_support::JsonResponse("{\"url\":\"" + services.media.Url("/songs/歌 2.mp3") + "\"}"));
  services.media.Serve("/songs/%E6%AD%8C%202.mp3", test_support::OkResponse(SongBytes(2)));
  Start();
  EXPECT_EQ(ReadFile(SongPath("A - 中文消息.mp3")), SongBytes(1));
  EXPECT_EQ(ReadFile(SongPath("A - 中文地址.mp3")), SongBytes(2));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));
}

// The downloader goes on past a failed write (a full disk); the short file must not pass for the song.
TEST_F(RunDownloadsTest, ASongWhoseWritesFailIsNotSaved) {
  ListSongs({FixtureSong::Of(1, "写不下", {"A"})});
  rlimit unlimited{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  rlimit limited = unlimited;
  limited.rlim_cur = kSongBytes / 2;  // writes beyond this fail with EFBIG
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  Start();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  (void)std::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(services.MediaRequestCount(), 1u);
  EXPECT_TRUE(FolderEntries().isEmpty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！\n其中1首下载失败\nA - 写不下：文件无法写入"}));
}

// An encoded body announces its encoded length; the file holds the decoded song all the same.
TEST_F(RunDownloadsTest, AnEncodedBodyIsSavedDecoded) {
  ListSongs({FixtureSong::Of(1, "压缩", {"A"}), FixtureSong::Of(2, "分块", {"A"})});
  services.ServeSong(1, test_support::GzipEncoded(SongBytes(1)));
  services.ServeSong(2, test_support::Chunked(SongBytes(2)));
  Start();
  EXPECT_EQ(ReadFile(SongPath("A - 压缩.mp3")), SongBytes(1));
  EXPECT_EQ(ReadFile(SongPath("A - 分块.mp3")), SongBytes(2));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！"}));
}

// The closing box names the first ten failed songs with their reasons, counts the rest and the songs
// that were there already; and each song's progress line starts from nothing, not from the figures
// of the song before.
TEST_F(RunDownloadsTest, TheClosingBoxNamesFailedSongsAndEachSongStartsAtNothing) {
  std::vector<FixtureSong> songs = {FixtureSong::Of(1, "存下", {"A"}), FixtureSong::Of(2, "已有", {"A"})};
  constexpr int kFailing = 12;
  for (int i = 0; i < kFailing; ++i) songs.push_back(FixtureSong::Of(3 + i, "缺" + std::to_string(i), {"A"}));
  ListSongs(songs);
  for (int i = 0; i < kFailing; ++i) services.ServeSong(3 + i, test_support::NotFoundHtml());
  QFile existing(SongPath("A - 已有.mp3"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();

  class StartObserver : public RunObserver {
   public:
    explicit StartObserver(const FakeWindow& window) : window_(window) {}
    std::vector<std::string> progressAtStart;
    void SongStarted(int, int, const Text&) override {
      progressAtStart.push_back(TextToUtf8(window_.Caption(Control::标签3)));
    }

   private:
    const FakeWindow& window_;
  } observer(window);
  const RunSummary summary = RunDownloads(window, state, services.ResolverHost(), &observer);

  EXPECT_EQ(observer.progressAtStart, std::vector<std::string>(songs.size(), "已下载：0  总大小0"));
  EXPECT_EQ(Shown(Control::标签3), "已下载：0  总大小0");  // the last song failed before any byte
  EXPECT_EQ(summary.failed, kFailing);
  EXPECT_EQ(summary.skipped, 1);
  ASSERT_EQ(summary.failedSongs.size(), static_cast<std::size_t>(kFailing));
  EXPECT_EQ(summary.failedSongs[0].index, 2);
  EXPECT_EQ(Utf8(summary.failedSongs[0].line), "A - 缺0");
  std::string expected = "下载完成！\n其中12首下载失败";
  for (int i = 0; i < 10; ++i) expected += "\nA - 缺" + std::to_string(i) + "：音乐服务器回应HTTP 404";
  expected += "\n……另有2首\n其中1首已存在，未重新下载";
  EXPECT_EQ(Messages(), std::vector<std::string>{expected});
}

// Hears every song of a run, and asks the run to stop once a number of songs have started.
class RecordingObserver : public RunObserver {
 public:
  struct Ended {
    SongResult::Kind kind;
    SongFailure failure;
    int httpStatus;
    bool operator==(const Ended&) const = default;
  };
  std::vector<std::string> started;
  std::map<int, std::int32_t> lastDone;
  std::map<int, Ended> ended;
  int stopAfterStarts = -1;  // never

  void SongStarted(int index, int count, const Text& line) override {
    started.push_back(std::to_string(index) + "/" + std::to_string(count) + " " + TextToUtf8(line));
  }
  void SongProgress(int index, std::int32_t /*total*/, std::int32_t done) override { lastDone[index] = done; }
  void SongEnded(int index, const SongResult& result) override {
    ended[index] = Ended{result.kind, result.failure, result.httpStatus};
  }
  bool ShouldStop() override {
    return stopAfterStarts >= 0 && static_cast<int>(started.size()) >= stopAfterStarts;
  }
};

TEST_F(RunDownloadsTest, AnObserverHearsWhyEachSongEnded) {
  using Kind = SongResult::Kind;
  const test_support::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  struct Row {
    const char* title;
    std::function<void(FixtureServices&, std::int64_t id)> serve;
    RecordingObserver::Ended expected;
  };
  const std::vector<Row> rows = {
      {"好", [](FixtureServices&, std::int64_t) {}, {Kind::kSaved, SongFailure::kNone, 0}},
      {"已有", [](FixtureServices&, std::int64_t) {}, {Kind::kSkipped, SongFailure::kNone, 0}},
      {"无地址",
       [](FixtureServices& s, std::int64_t id) { s.AnswerResolver(id, test_support::JsonResponse("{}")); },
       {Kind::kFailed, SongFailure::kNoMediaAddress, 0}},
      {"媒体404",
       [](FixtureServices& s, std::int64_t id) { s.ServeSong(id, test_support::NotFoundHtml()); },
       {Kind::kFailed, SongFailure::kHttpStatus, 404}},
      {"部分",
       [](FixtureServices& s, std::int64_t id) { s.ServeSong(id, test_support::TextResponse(206, "x")); },
       {Kind::kFailed, SongFailure::kHttpStatus, 206}},
      {"拒绝",
       [&closed](FixtureServices& s, std::int64_t id) {
         s.AnswerResolver(id, test_support::JsonResponse("{\"url\":\"" + closed.Url("/1.mp3") + "\"}"));
       },
       {Kind::kFailed, SongFailure::kConnection, 0}},
      {"断开",
       [](FixtureServices& s, std::int64_t id) {
         s.ServeSong(id, test_support::CutMidBody(SongBytes(id), 12000, test_support::CutMode::kReset));
       },
       {Kind::kFailed, SongFailure::kShortBody, 0}},
      {"过大",
       [](FixtureServices& s, std::int64_t id) {
         s.ServeSong(id, test_support::StreamedPattern(std::uint64_t{1} << 31));  // one byte past the limit
       },
       {Kind::kFailed, SongFailure::kTooLarge, 0}},
      {"回答过大",
       [](FixtureServices& s, std::int64_t id) {
         s.AnswerResolver(id, AnswerOfBytes(s.MediaUrl(id), kMaxAnswerBytes + 1));
       },
       {Kind::kFailed, SongFailure::kResolverTooLarge, 0}},
      {"回答刚好",
       [](FixtureServices& s, std::int64_t id) {
         s.AnswerResolver(id, AnswerOfBytes(s.MediaUrl(id), kMaxAnswerBytes));
         s.ServeSong(id, test_support::OkResponse(SongBytes(id)));
       },
       {Kind::kSaved, SongFailure::kNone, 0}},
      {"空",
       [](FixtureServices& s, std::int64_t id) { s.ServeSong(id, test_support::OkResponse("")); },
       {Kind::kFailed, SongFailure::kEmpty, 0}},
  };
  std::vector<FixtureSong> songs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    songs.push_back(FixtureSong::Of(static_cast<std::int64_t>(i + 1), rows[i].title, {"A"}));
  }
  ListSongs(songs);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].serve(services, static_cast<std::int64_t>(i + 1));
  QFile existing(SongPath("A - 已有.mp3"));
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.close();

  RecordingObserver observer;
  window.folderToChoose = FolderText();
  const RunSummary summary = RunDownloads(window, state, services.ResolverHost(), &observer);
  EXPECT_EQ(summary.takenUp, static_cast<int>(rows.size()));
  EXPECT_EQ(summary.failed, static_cast<int>(rows.size()) - 3);
  ASSERT_EQ(observer.started.size(), rows.size());
  EXPECT_EQ(observer.started[0], "0/" + std::to_string(rows.size()) + " A - 好");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(observer.ended.count(static_cast<int>(i)), 1u) << rows[i].title;
    EXPECT_EQ(observer.ended[static_cast<int>(i)], rows[i].expected) << rows[i].title;
  }
  EXPECT_EQ(observer.lastDone[0], static_cast<std::int32_t>(SongBytes(1).size()));
  EXPECT_EQ(FolderEntries(), Names({"A - 好.mp3", "A - 已有.mp3", "A - 回答刚好.mp3"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！\n其中8首下载失败\n"
                                                  "A - 无地址：解析服务没有给出歌曲地址\n"
                                                  "A - 媒体404：音乐服务器回应HTTP 404\n"
                                                  "A - 部分：音乐服务器回应HTTP 206\n"
                                                  "A - 拒绝：连接失败或中断\n"
                                                  "A - 断开：收到的数据比声明的少\n"
                                                  "A - 过大：数据太大，不像一首歌\n"
                                                  "A - 回答过大：解析服务的回应太大\n"
                                                  "A - 空：音乐服务器什么也没有发来\n"
                                                  "其中1首已存在，未重新下载"}));
}

// What a song's folder shows while it downloads, and answers that carry no song: the song stands only
// as "<name>.mp3.part" until it is whole; a file that appears under its name meanwhile is kept; a
// link planted after the leftover's removal is not written through; a redirect is followed; a body
// that does not decode, or a web page or JSON sent as a success, leaves nothing.
TEST_F(RunDownloadsTest, StagingAndAnswersThatCarryNoSong) {
  using Kind = SongResult::Kind;
  const QString outside = scratch.filePath(QStringLiteral("outside"));
  {
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("keep"), 4);
  }
  const auto typed = [this](std::int64_t id, const char* contentType) {
    return [this, id, contentType]() {
      services.ServeSong(id, test_support::OkResponse("<html>portal</html>", contentType));
    };
  };
  std::string damaged = test_support::GzipEncoded(SongBytes(7)).body;
  for (std::size_t at = damaged.size() / 2; at < damaged.size() / 2 + 64; ++at) damaged[at] ^= 0x5A;
  struct Row {
    const char* title;
    std::function<void()> serve;    // before the run
    std::function<void()> midSong;  // at the song's first progress call
    RecordingObserver::Ended ended;
    std::vector<const char*> entries;  // what the folder then holds of this song
  };
  std::vector<std::string> seenMidSong;
  const std::vector<Row> rows = {
      {"途中",
       {},
       [this, &seenMidSong]() {
         for (const QString& name : FolderEntries()) seenMidSong.push_back(name.toStdString());
       },
       {Kind::kSaved, SongFailure::kNone, 0},
       {"A - 途中.mp3"}},
      {"冒出",
       {},
       [this]() {
         QFile file(SongPath("A - 冒出.mp3"));
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         ASSERT_EQ(file.write("theirs"), 6);
       },
       {Kind::kSkipped, SongFailure::kNone, 0},
       {"A - 冒出.mp3"}},
      {"链接",
       [this, outside]() {
         services.media.Handle("/songs/3.mp3", [this, outside](const test_support::RecordedRequest&) {
           // After the run has removed any leftover, before the download opens its file.
           (void)QFile::link(outside, SongPath("A - 链接.mp3.part"));
           return test_support::OkResponse(SongBytes(3), "audio/mpeg");
         });
       },
       {},
       {Kind::kFailed, SongFailure::kWriteFailed, 0},
       {}},
      {"跳转",
       [this]() {
         services.media.AddRedirect("/songs/4.mp3", services.media.Url("/moved/4.mp3"));
         services.media.Serve("/moved/4.mp3", test_support::OkResponse(SongBytes(4), "audio/mpeg"));
       },
       {},
       {Kind::kSaved, SongFailure::kNone, 0},
       {"A - 跳转.mp3"}},
      {"网页", typed(5, "text/html"), {}, {Kind::kFailed, SongFailure::kErrorPage, 200}, {}},
      {"大写网页",
       typed(6, "Text/HTML; charset=UTF-8"),
       {},
       {Kind::kFailed, SongFailure::kErrorPage, 200},
       {}},
      {"坏压缩",
       [this, &damaged]() {
         test_support::Response broken = test_support::GzipEncoded(SongBytes(7));
         broken.body = damaged;
         services.ServeSong(7, broken);
       },
       {},
       // The transfer breaks off; against an encoded length no reason more precise can be told.
       {Kind::kFailed, SongFailure::kNone, 0},
       {}},
      {"XHTML", typed(8, "application/xhtml+xml"), {}, {Kind::kFailed, SongFailure::kErrorPage, 200}, {}},
      {"JSON",
       typed(9, "application/json; charset=utf-8"),
       {},
       {Kind::kFailed, SongFailure::kErrorPage, 200},
       {}},
      // A gzip stream that stops half-way, in a body whose length is the cut's: no song, and no file.
      {"截断压缩",
       [this]() {
         test_support::Response cut = test_support::GzipEncoded(SongBytes(10));
         cut.body.resize(cut.body.size() / 2);
         services.ServeSong(10, cut);
       },
       {},
       {Kind::kFailed, SongFailure::kNone, 0},
       {}},
  };
  std::vector<FixtureSong> songs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    songs.push_back(FixtureSong::Of(static_cast<std::int64_t>(i + 1), rows[i].title, {"A"}));
  }
  ListSongs(songs);
  for (const Row& row : rows) {
    if (row.serve) row.serve();
  }

  class MidSongObserver : public RecordingObserver {
   public:
    explicit MidSongObserver(const std::vector<Row>& rows) : rows_(rows) {}
    void SongProgress(int index, std::int32_t total, std::int32_t done) override {
      if (lastDone.count(index) == 0 && rows_[static_cast<std::size_t>(index)].midSong) {
        rows_[static_cast<std::size_t>(index)].midSong();
      }
      RecordingObserver::SongProgress(index, total, done);
    }

   private:
    const std::vector<Row>& rows_;
  };
  MidSongObserver observer(rows);
  const RunSummary summary = RunDownloads(window, state, services.ResolverHost(), &observer);

  std::vector<const char*> expectedEntries;
  int expectedFailed = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].title);
    RecordingObserver::Ended ended = observer.ended[static_cast<int>(i)];
    if (rows[i].ended.kind == Kind::kFailed && rows[i].ended.failure == SongFailure::kNone) {
      ended.failure = SongFailure::kNone;  // failed for whichever reason
    }
    EXPECT_EQ(ended, rows[i].ended);
    expectedEntries.insert(expectedEntries.end(), rows[i].entries.begin(), rows[i].entries.end());
    if (rows[i].ended.kind == Kind::kFailed) ++expectedFailed;
  }
  QStringList expected;
  for (const char* name : expectedEntries) expected << QString::fromUtf8(name);
  expected.sort();
  EXPECT_EQ(FolderEntries(), expected);
  EXPECT_EQ(seenMidSong, (std::vector<std::string>{"A - 途中.mp3.part"}));
  EXPECT_EQ(ReadFile(SongPath("A - 途中.mp3")), SongBytes(1));
  EXPECT_EQ(ReadFile(SongPath("A - 冒出.mp3")), "theirs");
  EXPECT_EQ(ReadFile(SongPath("A - 跳转.mp3")), SongBytes(4));
  EXPECT_EQ(ReadFile(outside), "keep");
  EXPECT_EQ(summary.failed, expectedFailed);
  // The box names each failed song in list order; the reasons of the damaged bodies are not told apart.
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(std::regex_match(Messages()[0], std::regex("下载完成！\n其中7首下载失败\n"
                                                         "A - 链接：文件无法写入\n"
                                                         "A - 网页：音乐服务器发来的是网页，不是歌曲\n"
                                                         "A - 大写网页：音乐服务器发来的是网页，不是歌曲\n"
                                                         "A - 坏压缩：[^\n]+\n"
                                                         "A - XHTML：音乐服务器发来的是网页，不是歌曲\n"
                                                         "A - JSON：音乐服务器发来的是网页，不是歌曲\n"
                                                         "A - 截断压缩：[^\n]+\n"
                                                         "其中1首已存在，未重新下载")))
      << Messages()[0];
}

// A run told to stop abandons the failing song under way as interrupted and takes up no other; a
// song that is saved is kept, and the stop is heard before the next one.
TEST_F(RunDownloadsTest, AnObserverStopsTheRun) {
  using Kind = SongResult::Kind;
  ListSongs(
      {FixtureSong::Of(1, "一", {"A"}), FixtureSong::Of(2, "二", {"A"}), FixtureSong::Of(3, "三", {"A"})});
  services.ServeSong(2, test_support::CutMidBody(SongBytes(2), 12000, test_support::CutMode::kReset));

  RecordingObserver observer;
  observer.stopAfterStarts = 2;
  (void)RunDownloads(window, state, services.ResolverHost(), &observer);
  EXPECT_EQ(observer.started.size(), 2u);
  EXPECT_EQ(observer.ended[0], (RecordingObserver::Ended{Kind::kSaved, SongFailure::kNone, 0}));
  EXPECT_EQ(observer.ended[1], (RecordingObserver::Ended{Kind::kFailed, SongFailure::kInterrupted, 0}));
  EXPECT_EQ(observer.ended.count(2), 0u);
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(FolderEntries(), Names({"A - 一.mp3"}));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"下载完成！\n其中1首下载失败\nA - 二：已中断"}));

  // Asked before the first song, it takes up none.
  RecordingObserver stopped;
  stopped.stopAfterStarts = 0;
  services.ClearRequests();
  (void)RunDownloads(window, state, services.ResolverHost(), &stopped);
  EXPECT_TRUE(stopped.started.empty());
  EXPECT_EQ(services.resolver.RequestCount(), 0u);
}

}  // namespace
}  // namespace velbrook::test
