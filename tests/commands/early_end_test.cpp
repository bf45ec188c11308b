// A resolver that cannot work ends a run early, in both runs and whatever the number of songs under
// way: a host name that does not resolve at the first song that meets it, and the first five songs
// that ask it failing to reach it. The songs after are not tried.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commands/resolver_template.h"
#include "commands/resolver_watch.h"
#include "tests/commands/both_runs.h"
#include "tests/support/closed_port.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"
#include "tests/support/unresolvable_host.h"

namespace velbrook::test {
namespace {

constexpr char kPlaylistId[] = "55";
constexpr int kSongs = 8;

using Contact = ResolverContact;

// Songs recorded in any order come to the verdict of their list order; a song that would follow the
// verdict waits for it, and one past the end is not taken up.
TEST(ResolverWatchTest, TheVerdictIsThatOfTheListOrder) {
  const auto never = [] { return false; };
  {
    ResolverWatch watch(kSongs);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(watch.MayTakeUp(i, true, never));
    for (int i = 4; i >= 0; --i) watch.Record(i, Contact::kUnreachable);
    EXPECT_FALSE(watch.MayTakeUp(5, true, never));
    EXPECT_EQ(watch.End(), EarlyEnd::kUnreachable);
    EXPECT_EQ(watch.LastSong(), 4);
  }
  {
    // A song without an id asks nothing and counts for nothing.
    ResolverWatch watch(kSongs);
    ASSERT_TRUE(watch.MayTakeUp(0, false, never));
    for (int i = 1; i < 6; ++i) ASSERT_TRUE(watch.MayTakeUp(i, true, never));
    for (int i = 5; i >= 0; --i)
      watch.Record(i, i == 0 ? std::nullopt : std::optional(Contact::kUnreachable));
    EXPECT_TRUE(watch.IsPastEnd(6));
    EXPECT_EQ(watch.LastSong(), 5);
  }
  {
    // One of the first five reached the resolver: the songs after them go on at once.
    ResolverWatch watch(kSongs);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(watch.MayTakeUp(i, true, never));
    watch.Record(3, Contact::kReached);
    EXPECT_TRUE(watch.MayTakeUp(5, true, never));
    for (const int i : {0, 1, 2, 4, 5}) watch.Record(i, Contact::kUnreachable);
    EXPECT_EQ(watch.End(), EarlyEnd::kNone);
  }
  {
    // A name error ends the run at once at its song, and at an earlier one when that one has it too.
    ResolverWatch watch(kSongs);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(watch.MayTakeUp(i, true, never));
    watch.Record(3, Contact::kNameNotResolved);
    EXPECT_FALSE(watch.MayTakeUp(4, true, never));
    EXPECT_FALSE(watch.IsPastEnd(2));
    watch.Record(1, Contact::kNameNotResolved);
    EXPECT_TRUE(watch.IsPastEnd(2));
    watch.Record(0, Contact::kReached);
    EXPECT_EQ(watch.End(), EarlyEnd::kUnknownHost);
    EXPECT_EQ(watch.LastSong(), 1);
  }
  {
    // So does an address that no request can be made to, even after songs that reached the resolver.
    ResolverWatch watch(kSongs);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(watch.MayTakeUp(i, true, never));
    watch.Record(0, Contact::kReached);
    watch.Record(1, Contact::kRefused);
    EXPECT_FALSE(watch.MayTakeUp(3, true, never));
    EXPECT_EQ(watch.End(), EarlyEnd::kRefused);
  }
  {
    // The wait for a verdict gives way to a stop.
    ResolverWatch watch(kSongs);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(watch.MayTakeUp(i, true, never));
    EXPECT_FALSE(watch.MayTakeUp(5, true, [] { return true; }));
  }
}

class EarlyEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    ASSERT_TRUE(closed.Ok());
  }

  // A playlist of kSongs songs, each served whole; the song at `unusable`, if any, has no usable id.
  void ServeSongs(int unusable = -1) {
    std::vector<FixtureSong> songs;
    for (int i = 0; i < kSongs; ++i) {
      songs.push_back(FixtureSong::Of(i + 1, "song " + std::to_string(i), {"A"}));
      if (i == unusable) songs.back().id = "1.5";
      services.ServeSong(i + 1, test_support::OkResponse("song " + std::to_string(i + 1), "audio/mpeg"));
    }
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  }

  SongResolver FromText(const std::string& text) {
    std::string why;
    const std::optional<ResolverTemplate> resolver = ResolverTemplate::FromText(text, &why);
    EXPECT_TRUE(resolver) << why;
    return SongResolver{resolver.value_or(ResolverTemplate::ForHost("x"))};
  }

  FixtureServices services;
  test_support::ClosedPort closed;
};

// What a run came to, as a run of one song at a time shows it: the songs past its end are not there.
std::map<int, SongResult> TriedSongs(const RunRecord& run) {
  std::map<int, SongResult> tried;
  for (const auto& [index, result] : run.results) {
    if (result.failure != SongFailure::kNotTried) tried[index] = result;
  }
  return tried;
}

TEST_F(EarlyEndTest, AResolverThatCannotWorkEndsTheRunAtTheSameSongInEveryRun) {
  ServeSongs();
  struct Case {
    const char* name;
    SongResolver resolver;
    EarlyEnd end;
    int lastSong;
    SongFailure failure;
    int waits;  // with one retry each
    const char* window;
    const char* reason;  // each failed song's in the window's box
  };
  const std::vector<Case> cases = {
      {"a host name that does not resolve",
       FromText("http://" + test_support::UnresolvableHost() + ":8080/api?id={id}"), EarlyEnd::kUnknownHost,
       0, SongFailure::kResolverUnknownHost, 0, "解析服务的主机名无法解析，下载提前结束：",
       "解析服务的主机名无法解析"},
      {"a closed port", FromText(closed.Url("/api?id={id}")), EarlyEnd::kUnreachable, 4,
       SongFailure::kResolverFailed, 5, "前5首歌都无法连接解析服务，下载提前结束：", "解析服务没有回应"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Front front : kFronts) {
      SCOPED_TRACE(FrontName(front));
      const RunRecord run = RunThrough(front, services.PlaylistHost(), kPlaylistId, c.resolver, 1);
      EXPECT_EQ(run.summary.earlyEnd, c.end);
      EXPECT_EQ(run.summary.takenUp, c.lastSong + 1);
      EXPECT_EQ(run.summary.failed, c.lastSong + 1);
      EXPECT_EQ(run.summary.notTried, kSongs - c.lastSong - 1);
      const std::map<int, SongResult> tried = TriedSongs(run);
      ASSERT_EQ(tried.size(), static_cast<std::size_t>(c.lastSong + 1));
      for (const auto& [index, result] : tried) EXPECT_EQ(result.failure, c.failure) << index;
      if (front == Front::kWindow) {
        std::string failedLines;
        for (int i = 0; i <= c.lastSong; ++i) {
          failedLines += "A - song " + std::to_string(i) + "：" + c.reason + "\n";
        }
        ASSERT_EQ(run.messages.size(), 1u);
        EXPECT_EQ(run.messages[0], "下载完成！\n其中" + std::to_string(c.lastSong + 1) + "首下载失败\n" +
                                       failedLines + c.window + c.resolver.urlTemplate.Pattern() + "\n其余" +
                                       std::to_string(kSongs - c.lastSong - 1) +
                                       "首未尝试；请更改解析服务的设置（velbrook.conf 中的 resolver = URL 或 "
                                       "resolver-host = HOST）");
      } else {
        EXPECT_EQ(run.waits, c.waits) << "no retry is spent on a name error";
      }
    }
  }
}

// Only the first five songs that ask the resolver count, and only while none of them has reached it.
TEST_F(EarlyEndTest, OnlyTheFirstFiveSongsThatAskTheResolverCount) {
  // U: the resolver closes the connection without an answer; S: it answers; X: the song has no id.
  struct Case {
    const char* songs;
    int lastSong;  // -1: the run goes to its end
  };
  const std::vector<Case> cases = {
      {"UUUUUUUU", 4},
      {"XUUUUUSS", 5},
      {"UUSUUUUU", -1},
      {"UUUUSUUU", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.songs);
    const std::string pattern = c.songs;
    ServeSongs(static_cast<int>(pattern.find('X')));
    for (int i = 0; i < kSongs; ++i) {
      if (pattern[static_cast<std::size_t>(i)] == 'U') {
        services.AnswerResolver(i + 1, test_support::RawResponse(""));
      } else {
        services.AnswerResolver(i + 1,
                                test_support::JsonResponse(R"({"url":")" + services.MediaUrl(i + 1) + "\"}"));
      }
    }
    std::optional<std::map<int, SongResult>> oneAtATime;
    for (const Front front : kFronts) {
      SCOPED_TRACE(FrontName(front));
      const RunRecord run = RunThrough(front, services.PlaylistHost(), kPlaylistId,
                                       SongResolver{ResolverTemplate::ForHost(services.ResolverHost())});
      const int tried = c.lastSong < 0 ? kSongs : c.lastSong + 1;
      EXPECT_EQ(run.summary.earlyEnd, c.lastSong < 0 ? EarlyEnd::kNone : EarlyEnd::kUnreachable);
      EXPECT_EQ(run.summary.takenUp, tried);
      EXPECT_EQ(run.summary.notTried, kSongs - tried);
      EXPECT_EQ(TriedSongs(run).size(), static_cast<std::size_t>(tried));
      if (!oneAtATime) oneAtATime = TriedSongs(run);
      for (const auto& [index, result] : TriedSongs(run))
        EXPECT_EQ(result.kind, oneAtATime->at(index).kind) << index;
    }
  }
}

}  // namespace
}  // namespace velbrook::test
