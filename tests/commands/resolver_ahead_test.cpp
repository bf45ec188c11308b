// The window's run asks the resolver for the next song while a song downloads, and nothing that the
// user sees or that the run comes to changes with it: the songs are taken up, counted, asked about
// and skipped in list order, as a run of one request at a time does.
#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "commands/resolver_ahead.h"
#include "commands/run_downloads.h"
#include "commands/run_songs.h"
#include "commands/song_id.h"
#include "tests/commands/command_fixture.h"
#include "tests/support/encoding.h"
#include "tests/support/response_builders.h"
#include "tests/support/test_files.h"
#include "tests/support/unresolvable_host.h"
#include "web/internet.h"
#include "web/while_waiting.h"

namespace velbrook::test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kSongBytes = 25000;
// A song trickled a KiB every 5 ms lasts this long at most: the bound of every wait for a request.
constexpr std::uint64_t kTrickledSongBytes = std::uint64_t{4} << 20;
constexpr std::size_t kTricklePiece = 1024;
constexpr auto kTrickleDelay = 5ms;

std::string SongBytes(std::int64_t id) {
  return test_support::PatternBytes(kSongBytes + static_cast<std::uint64_t>(id) % 100,
                                    static_cast<std::uint32_t>(id));
}

// Hears a run's songs, and stops it once `stopWhen` says so.
class HeardSongs : public RunObserver {
 public:
  std::vector<int> started;
  std::vector<std::tuple<int, SongResult::Kind, SongFailure>> ended;
  std::function<bool()> stopWhen;

  void SongStarted(int index, int, const Text&) override { started.push_back(index); }
  void SongEnded(int index, const SongResult& result) override {
    ended.emplace_back(index, result.kind, result.failure);
  }
  bool ShouldStop() override { return stopWhen && stopWhen(); }
};

class ResolverAheadTest : public CommandTest {
 protected:
  // Lists the songs in the window directly, each served whole by the media host.
  void List(const std::vector<std::pair<std::int64_t, const char*>>& songs) {
    for (const auto& [id, title] : songs) {
      window.AddListItem(Utf8ToText(std::string("A - ") + title), id);
      if (id != kUnusableSongId)
        services.ServeSong(id, test_support::OkResponse(SongBytes(id), "audio/mpeg"));
    }
  }

  void PutFile(const char* title) {
    QFile file(SongPath((std::string("A - ") + title + ".mp3").c_str()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("mine"), 4);
  }

  bool ResolverAskedFor(const std::string& id) const {
    const std::vector<std::string> ids = services.ResolverIds();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  // The song `id` trickles until the resolver has been asked for `next`, then comes whole at once;
  // `nextAskedMidSong` tells whether that happened before its last byte was out.
  void TrickleUntilAsked(std::int64_t id, std::string next, std::atomic<bool>& nextAskedMidSong) {
    services.ServeSong(id, test_support::TrickledWhile(
                               test_support::PatternBody(kTrickledSongBytes, static_cast<std::uint32_t>(id)),
                               kTricklePiece, kTrickleDelay, [this, next, &nextAskedMidSong] {
                                 if (!ResolverAskedFor(next)) return true;
                                 nextAskedMidSong = true;  // this piece, at least, is still to go
                                 return false;
                               }));
  }

  std::string FileText(const char* name) const {
    return test_support::ReadWholeFile(SongPath(name).toStdString()).value_or("(missing)");
  }

  std::vector<std::string> MediaPaths() const {
    std::vector<std::string> paths;
    for (const test_support::RecordedRequest& request : services.media.Requests())
      paths.push_back(request.Path());
    return paths;
  }
};

// The next song's resolver request reaches the server while the song before it is still arriving,
// while the window still names that song and has counted it alone.
TEST_F(ResolverAheadTest, TheNextSongIsAskedWhileASongDownloads) {
  List({{1, "一"}, {2, "二"}, {3, "三"}});
  std::atomic<bool> secondAskedMidSong{false};
  std::atomic<bool> thirdAskedMidSong{false};
  TrickleUntilAsked(1, "2", secondAskedMidSong);
  TrickleUntilAsked(2, "3", thirdAskedMidSong);

  struct Seen {
    std::string status;
    std::size_t started = 0;
    int processed = 0;
  };
  std::optional<Seen> seen;  // what the window showed once the second song had been asked for
  class Watching : public HeardSongs {
   public:
    std::function<void(int)> onProgress;
    void SongProgress(int index, std::int32_t, std::int32_t) override { onProgress(index); }
  } observer;
  observer.onProgress = [&](int index) {
    if (index == 0 && !seen && ResolverAskedFor("2")) {
      seen = Seen{Shown(Control::标签2), observer.started.size(), state.ProcessedCount()};
    }
  };
  const RunSummary summary = RunDownloads(window, state, services.ResolverHost(), &observer);

  EXPECT_TRUE(secondAskedMidSong) << "the second song was asked for only after the first had arrived";
  EXPECT_TRUE(thirdAskedMidSong) << "the third song was asked for only after the second had arrived";
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->status, "正在处理【A - 一】");
  EXPECT_EQ(seen->started, 1u);
  EXPECT_EQ(seen->processed, 1);
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(summary.failed, 0);
  EXPECT_EQ(FileText("A - 一.mp3"), test_support::PatternBytes(kTrickledSongBytes, 1));
  EXPECT_EQ(FileText("A - 三.mp3"), SongBytes(3));
  EXPECT_EQ(Messages(), std::vector<std::string>{"下载完成！"});
}

// Songs saved, skipped, without an id and failing at either server: each is asked about in list
// order, an existing file only asked about, and what the run comes to is what the command line's run
// of one song at a time, which asks nothing ahead, comes to over the same list and folder.
TEST_F(ResolverAheadTest, TheRunComesToWhatARunWithoutTheRequestAheadComesTo) {
  const std::vector<std::pair<std::int64_t, const char*>> songs = {
      {11, "存"}, {12, "已有"}, {13, "存二"}, {kUnusableSongId, "无号"}, {15, "无地址"}, {16, "存三"},
      {17, "坏"}, {18, "又有"}, {19, "存四"}};
  List(songs);
  services.AnswerResolver(15, test_support::JsonResponse("{}"));
  services.ServeSong(17, test_support::NotFoundHtml());

  // The same folder for both runs, each starting from the same two files.
  const auto freshFolder = [this] {
    ASSERT_TRUE(QDir(FolderPath()).removeRecursively());
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("下载")));
    PutFile("已有");
    PutFile("又有");
  };
  struct Outcome {
    RunSummary summary;
    std::vector<std::tuple<int, SongResult::Kind, SongFailure>> ended;
    std::vector<std::string> resolverIds;
    std::vector<std::string> mediaPaths;
    QStringList entries;
  };
  const auto outcomeOf = [this](const RunSummary& summary, const HeardSongs& heard) {
    return Outcome{summary, heard.ended, services.ResolverIds(), MediaPaths(), FolderEntries()};
  };

  freshFolder();
  HeardSongs ahead;
  const Outcome window_run = outcomeOf(RunDownloads(window, state, services.ResolverHost(), &ahead), ahead);
  const std::vector<std::string> messages = Messages();
  const std::string closing = Shown(Control::标签2);

  freshFolder();
  services.ClearRequests();
  HeardSongs oneByOne;
  FakeWindow other(Text(), FolderText());
  for (int i = 0; i < window.ListCount(); ++i)
    other.AddListItem(window.ListItemText(i), window.ListItemValue(i));
  RunSongsOptions options;
  options.jobs = 1;
  options.retries = 0;
  const Outcome reference = outcomeOf(RunSongs(other, services.ResolverHost(), options, oneByOne), oneByOne);

  EXPECT_EQ(window_run.resolverIds,
            (std::vector<std::string>{"11", "12", "13", "15", "16", "17", "18", "19"}));
  EXPECT_EQ(window_run.mediaPaths,
            (std::vector<std::string>{"/songs/11.mp3", "/songs/13.mp3", "/songs/16.mp3", "/songs/17.mp3",
                                      "/songs/19.mp3"}));
  EXPECT_EQ(window_run.resolverIds, reference.resolverIds);
  EXPECT_EQ(window_run.mediaPaths, reference.mediaPaths);
  EXPECT_EQ(window_run.ended, reference.ended);
  EXPECT_EQ(window_run.entries, reference.entries);
  EXPECT_EQ(window_run.summary.takenUp, reference.summary.takenUp);
  EXPECT_EQ(window_run.summary.failed, reference.summary.failed);
  EXPECT_EQ(window_run.summary.skipped, reference.summary.skipped);
  EXPECT_EQ(window_run.summary.failed, 3);
  EXPECT_EQ(window_run.summary.skipped, 2);
  EXPECT_EQ(FileText("A - 已有.mp3"), "mine");
  EXPECT_EQ(closing, "处理完毕 共有9条记录");
  EXPECT_EQ(messages, (std::vector<std::string>{"下载完成！\n其中3首下载失败\n"
                                                "A - 无号：歌曲ID不是64位以内的整数\n"
                                                "A - 无地址：解析服务没有给出歌曲地址\n"
                                                "A - 坏：音乐服务器回应HTTP 404\n"
                                                "其中2首已存在，未重新下载"}));
}

// A stop while the next song is asked for: that song's turn never comes, its reply is dropped, and
// nothing of the request is left when the run has ended.
TEST_F(ResolverAheadTest, AStopLeavesTheSongAskedAheadUntakenAndNothingBehind) {
  List({{1, "一"}, {2, "二"}, {3, "三"}});
  std::atomic<bool> secondAskedMidSong{false};
  TrickleUntilAsked(1, "2", secondAskedMidSong);
  test_support::Response slow = test_support::JsonResponse("{\"url\":\"" + services.MediaUrl(2) + "\"}");
  slow.delayBeforeHeaders = 300ms;  // still under way as the run ends
  services.AnswerResolver(2, slow);

  HeardSongs observer;
  observer.stopWhen = [this] { return ResolverAskedFor("2"); };
  const RunSummary summary = RunDownloads(window, state, services.ResolverHost(), &observer);

  EXPECT_TRUE(secondAskedMidSong);
  EXPECT_EQ(inet::OpenHandleCount(), 0u) << "the request ahead outlived the run";
  EXPECT_EQ(observer.started, std::vector<int>{0});
  EXPECT_EQ(state.ProcessedCount(), 1);
  EXPECT_EQ(summary.takenUp, 1);
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(MediaPaths(), std::vector<std::string>{"/songs/1.mp3"});
  EXPECT_EQ(FolderEntries(), QStringList{QStringLiteral("A - 一.mp3")});
  EXPECT_EQ(Shown(Control::标签2), "处理完毕 共有1条记录");
  EXPECT_EQ(Messages(), std::vector<std::string>{"下载完成！"});
}

// A song asked ahead whose resolver turns out not to work ends the run at its own turn, as it would
// have without the request ahead; no song after it is asked for or taken up.
TEST_F(ResolverAheadTest, ASongAskedAheadThatEndsTheRunEndsItAtItsTurn) {
  List({{1, "一"}, {2, "二"}, {3, "三"}});
  const std::string moved =
      "http://" + test_support::UnresolvableHost() + ":80/music/api.php?source=netease&types=url&id=2";
  services.AnswerResolver(2, test_support::Redirect(moved, 307));

  HeardSongs observer;
  const RunSummary summary = RunDownloads(window, state, services.ResolverHost(), &observer);

  EXPECT_EQ(summary.earlyEnd, EarlyEnd::kUnknownHost);
  EXPECT_EQ(summary.takenUp, 2);
  EXPECT_EQ(summary.notTried, 1);
  EXPECT_EQ(observer.started, (std::vector<int>{0, 1}));
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(MediaPaths(), std::vector<std::string>{"/songs/1.mp3"});
  EXPECT_EQ(inet::OpenHandleCount(), 0u);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("其余1首未尝试"), std::string::npos) << Messages()[0];
}

// The reply asked ahead is taken once, by its own song; the thread that waits for it keeps its
// WhileWaiting routine running as during a transfer of its own, and the asking thread never runs it.
TEST_F(ResolverAheadTest, TheWaitForAReplyKeepsTheWaitingThreadsRoutineRunning) {
  test_support::Response slow = test_support::JsonResponse("{\"url\":\"x\"}");
  slow.delayBeforeHeaders = 600ms;
  services.AnswerResolver(7, slow);
  ResolverAhead ahead(SongResolver{ResolverTemplate::ForHost(services.ResolverHost())});

  ASSERT_TRUE(ahead.Ask(0, 7));
  EXPECT_FALSE(ahead.Ask(1, 8)) << "one song ahead, no more";
  int calls = 0;
  bool elsewhere = false;
  const std::thread::id self = std::this_thread::get_id();
  std::optional<ResolverReply> reply;
  {
    const inet::WhileWaiting waiting([&] {
      ++calls;
      elsewhere = elsewhere || std::this_thread::get_id() != self;
    });
    reply = ahead.Take(0, 7);
  }
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->httpStatus, 200);
  EXPECT_EQ(std::string(reply->body.begin(), reply->body.end()), "{\"url\":\"x\"}");
  // Every 4 ms makes 150; a machine that lets the thread wait makes fewer.
  EXPECT_GE(calls, 20);
  EXPECT_FALSE(elsewhere);
  EXPECT_FALSE(ahead.Take(0, 7).has_value()) << "taken twice";

  // A reply that its song does not take is dropped, and the next song may be asked for.
  ASSERT_TRUE(ahead.Ask(1, 8));
  EXPECT_FALSE(ahead.Take(2, 9).has_value());
  ASSERT_TRUE(ahead.Ask(2, 9));
  ahead.Drop();
  EXPECT_FALSE(ahead.Take(2, 9).has_value());
  EXPECT_EQ(services.ResolverIds(), (std::vector<std::string>{"7", "8", "9"}));
}

}  // namespace
}  // namespace velbrook::test
