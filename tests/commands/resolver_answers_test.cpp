// Every shape of answer that resolvers give, through both runs: a redirect, the JSON shapes, a bare
// address and the song itself, over HTTP and HTTPS; and the service's own song link, which gives the
// songs that members only may play as a web page.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/resolver_template.h"
#include "tests/commands/both_runs.h"
#include "tests/support/encoding.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"
#include "tests/support/test_certificates.h"
#include "web/internet.h"

namespace velbrook::test {
namespace {

using test_support::Response;

constexpr char kPlaylistId[] = "25";

std::string SongBytes(std::int64_t id) {
  return test_support::PatternBytes(3000 + static_cast<std::uint64_t>(id), static_cast<std::uint32_t>(id));
}

std::string Title(std::int64_t id) { return "song " + std::to_string(id); }

std::filesystem::path SongFile(const RunRecord& run, std::int64_t id) {
  return run.folder / ("A - " + Title(id) + ".mp3");
}

class ResolverAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    ASSERT_TRUE(secure.Started());
    inet::SetExtraCaFileForTesting(test_support::TestCertificates::Shared()->CaPemPath());
  }
  void TearDown() override { inet::SetExtraCaFileForTesting(""); }

  // A playlist of the songs 1 to `count`, each by "A", each served whole by the media host.
  void ServeSongs(std::int64_t count) {
    std::vector<FixtureSong> songs;
    for (std::int64_t id = 1; id <= count; ++id) {
      songs.push_back(FixtureSong::Of(id, Title(id), {"A"}));
      services.ServeSong(id, test_support::OkResponse(SongBytes(id), "audio/mpeg"));
    }
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  }

  RunRecord Run(Front front, const SongResolver& resolver) {
    return RunThrough(front, services.PlaylistHost(), kPlaylistId, resolver);
  }

  FixtureServices services;
  test_support::TestServer secure{test_support::TlsOptions()};
};

TEST_F(ResolverAnswersTest, EveryShapeOfAnswerGivesTheSongOrSaysWhyNot) {
  struct Case {
    const char* shape;
    std::function<Response(const std::string& mediaUrl)> answer;
    SongFailure failure;  // kNone: saved
    int status = 0;       // the status of the failure
  };
  const auto json = [](const std::string& before, const std::string& after) {
    return [before, after](const std::string& url) {
      return test_support::JsonResponse(before + JsonString(url) + after);
    };
  };
  const auto redirect = [](int status) {
    return [status](const std::string& url) { return test_support::Redirect(url, status); };
  };
  const std::vector<Case> cases = {
      {"302", redirect(302), SongFailure::kNone},
      {"301", redirect(301), SongFailure::kNone},
      {"303", redirect(303), SongFailure::kNone},
      {"307", redirect(307), SongFailure::kNone},
      {"308", redirect(308), SongFailure::kNone},
      {"url", json(R"({"id":1,"url":)", R"(,"br":320000})"), SongFailure::kNone},
      {"data.url", json(R"({"code":200,"data":{"id":1,"url":)", "}}"), SongFailure::kNone},
      {"data[0].url", json(R"({"code":200,"data":[{"id":1,"url":)", R"(,"br":320000},{"url":"x"}]})"),
       SongFailure::kNone},
      {"null url beside data", json(R"({"url":null,"data":{"url":)", "}}"), SongFailure::kNone},
      {"bare address",
       [](const std::string& url) {
         return test_support::TextResponse(200, " \r\n" + url + "\n\t", "text/plain");
       },
       SongFailure::kNone},
      {"null url", json(R"({"url":null,"x":)", "}"), SongFailure::kNoMediaAddress},
      {"empty url", json(R"({"url":"","x":)", "}"), SongFailure::kNoMediaAddress},
      {"null data url", json(R"({"data":[{"url":null,"x":)", "}]}"), SongFailure::kNoMediaAddress},
      {"number url", [](const std::string&) { return test_support::JsonResponse(R"({"url":12345})"); },
       SongFailure::kNoMediaAddress},
      {"two addresses",
       [](const std::string& url) { return test_support::TextResponse(200, url + " " + url, "text/plain"); },
       SongFailure::kNoMediaAddress},
      {"a web page", [](const std::string&) { return test_support::HtmlResponse("<p>busy</p>"); },
       SongFailure::kNoMediaAddress},
      // A whole object that a broken answer carries is still part of an answer: nothing is read of it.
      {"broken after the object",
       [](const std::string& url) {
         const std::string object = R"({"url":)" + JsonString(url) + "}";
         Response response = test_support::JsonResponse(object + std::string(4000, ' '));
         response.framing = test_support::Framing::kChunked;
         response.chunkBytes = 100;
         response.cutAfterBodyBytes = object.size() + 200;
         return response;
       },
       SongFailure::kConnection},
      {"404", [](const std::string&) { return test_support::NotFoundHtml(); }, SongFailure::kResolverFailed,
       404},
      {"redirect without a Location",
       [](const std::string&) {
         Response response = test_support::HtmlResponse("<p>moved</p>");
         response.status = 302;
         return response;
       },
       SongFailure::kResolverFailed, 302},
  };
  ServeSongs(static_cast<std::int64_t>(cases.size()));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto id = static_cast<std::int64_t>(i + 1);
    services.AnswerResolver(id, cases[i].answer(services.MediaUrl(id)));
  }
  const SongResolver resolver{ResolverTemplate::ForHost(services.ResolverHost())};
  for (const Front front : kFronts) {
    SCOPED_TRACE(FrontName(front));
    const RunRecord run = Run(front, resolver);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].shape);
      const auto id = static_cast<std::int64_t>(i + 1);
      const SongResult& result = run.results.at(static_cast<int>(i));
      const SongFailure failure = cases[i].failure;
      EXPECT_EQ(result.failure, failure);
      EXPECT_EQ(result.kind,
                failure == SongFailure::kNone ? SongResult::Kind::kSaved : SongResult::Kind::kFailed);
      EXPECT_EQ(result.httpStatus, cases[i].status);
      if (failure == SongFailure::kNone) {
        EXPECT_TRUE(FileBytes(SongFile(run, id)) == SongBytes(id));
      }
    }
  }
}

// A resolver that answers with the song itself: its own address is the song's, fetched once more by
// the download, which alone reads the body; the resolver's request leaves it at the headers. And a
// relative Location is read against the resolver's address.
TEST_F(ResolverAnswersTest, TheSongItselfAndARelativeRedirectAreSavedWithoutReadingTheSongTwice) {
  constexpr std::uint64_t kSongBytes = std::uint64_t{16} << 20;
  ServeSongs(2);
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  Response song = test_support::StreamedPattern(kSongBytes, 7);
  song.headers = {{"Content-Type", "audio/mpeg"}};
  const auto fill = song.stream->fill;
  song.stream->fill = [sent, fill](std::uint64_t offset, char* out, std::size_t size) {
    *sent += size;
    fill(offset, out, size);
  };
  services.AnswerResolver(1, song);
  services.resolver.Serve("/elsewhere/2.mp3", test_support::OkResponse(SongBytes(2), "audio/mpeg"));
  services.AnswerResolver(2, test_support::Redirect("../elsewhere/2.mp3", 302));
  const SongResolver resolver{ResolverTemplate::ForHost(services.ResolverHost())};
  for (const Front front : kFronts) {
    SCOPED_TRACE(FrontName(front));
    *sent = 0;
    services.ClearRequests();
    const RunRecord run = Run(front, resolver);
    EXPECT_EQ(run.summary.failed, 0);
    EXPECT_EQ(std::filesystem::file_size(SongFile(run, 1)), kSongBytes);
    EXPECT_TRUE(FileBytes(SongFile(run, 2)) == SongBytes(2));
    // Once whole, and what the first request's connection buffers took before it closed: never twice.
    EXPECT_GE(sent->load(), kSongBytes);
    EXPECT_LT(sent->load(), 2 * kSongBytes);
    EXPECT_EQ(services.MediaRequestCount(), 0u);
  }
}

// A resolver over HTTPS, verified against the test CA, with its bit rate in the template; and one that
// moves its answer from http to https under the same path, which is followed rather than taken for
// the song's address.
TEST_F(ResolverAnswersTest, AnHttpsResolverAndOneThatMovesToHttpsAreAsked) {
  ServeSongs(2);
  // The handlers hold the addresses they need, not the other servers, which may stop before them.
  secure.HandlePrefix(
      "/api/song", [media = services.media.Origin()](const test_support::RecordedRequest& request) {
        const std::string id = request.QueryParam("id").value_or("");
        return test_support::JsonResponse(R"({"data":[{"url":)" +
                                          JsonString(media + "/songs/" + id + ".mp3") + "}]}");
      });
  services.resolver.HandlePrefix("/api/song",
                                 [origin = secure.Origin()](const test_support::RecordedRequest& request) {
                                   return test_support::Redirect(origin + request.target, 301);
                                 });
  const std::string path = "/api/song?id={id}&br={br}000";
  for (const std::string& origin : {secure.Origin(), "http://" + services.ResolverHost()}) {
    SCOPED_TRACE(origin);
    std::string why;
    const std::optional<ResolverTemplate> urlTemplate = ResolverTemplate::FromText(origin + path, &why);
    ASSERT_TRUE(urlTemplate) << why;
    for (const Front front : kFronts) {
      SCOPED_TRACE(FrontName(front));
      secure.ClearRequests();
      const RunRecord run = Run(front, SongResolver{*urlTemplate, 999});
      EXPECT_EQ(run.summary.failed, 0);
      EXPECT_TRUE(FileBytes(SongFile(run, 1)) == SongBytes(1));
      EXPECT_TRUE(FileBytes(SongFile(run, 2)) == SongBytes(2));
      ASSERT_EQ(secure.RequestCount(), 2u);
      EXPECT_EQ(secure.LastRequest()->QueryParam("br"), "999000");
    }
  }
}

// With no resolver set, the runs ask the service's own song link on the playlist host. A song that
// anyone may play is redirected to; one for members leads to a web page, whatever its status, which
// fails it as such.
TEST_F(ResolverAnswersTest, TheServicesOwnLinkSavesFreeSongsAndTellsMembersSongs) {
  ServeSongs(5);
  services.playlistSite.Serve("/404", test_support::HtmlResponse("<html><body>会员专享</body></html>"));
  services.playlistSite.Serve("/gone", test_support::NotFoundHtml());
  services.playlistSite.Handle("/song/media/outer/url",
                               [media = services.MediaUrl(1),
                                five = services.MediaUrl(5)](const test_support::RecordedRequest& request) {
                                 const std::string id = request.QueryParam("id").value_or("");
                                 if (id == "1.mp3") return test_support::Redirect(media);
                                 if (id == "2.mp3") return test_support::Redirect("/404");
                                 if (id == "3.mp3") return test_support::Redirect("/gone");
                                 if (id == "4.mp3") return test_support::HtmlResponse("<p>请登录</p>");
                                 return test_support::Redirect(five);
                               });
  // A media host that fails without a page fails the song as it would any other.
  services.ServeSong(5, test_support::TextResponse(503, "busy", "text/plain"));
  const SongResolver resolver{ResolverTemplate::ServiceLink(services.PlaylistHost())};
  const std::vector<SongFailure> failures = {SongFailure::kNone, SongFailure::kMembersOnly,
                                             SongFailure::kMembersOnly, SongFailure::kMembersOnly,
                                             SongFailure::kHttpStatus};
  for (const Front front : kFronts) {
    SCOPED_TRACE(FrontName(front));
    const RunRecord run = Run(front, resolver);
    for (std::size_t i = 0; i < failures.size(); ++i) {
      EXPECT_EQ(run.results.at(static_cast<int>(i)).failure, failures[i]) << "song " << i + 1;
    }
    EXPECT_TRUE(FileBytes(SongFile(run, 1)) == SongBytes(1));
    EXPECT_EQ(run.summary.failed, 4);
    EXPECT_EQ(run.summary.membersOnly, 3);
    if (front == Front::kWindow) {
      EXPECT_EQ(run.messages,
                (std::vector<std::string>{"下载完成！\n其中4首下载失败\nA - song 2：仅限会员收听\nA - song "
                                          "3：仅限会员收听\nA - song 4：仅限会员收听\nA - song "
                                          "5：音乐服务器回应HTTP 503\n其中3首仅限会员收听：请设置解析服务"
                                          "（velbrook.conf 中的 resolver = URL，或 --resolver URL）"}));
    }
  }
  // A resolver of one's own is no service link: its web page is no members' song.
  services.AnswerResolver(2, test_support::Redirect(services.playlistSite.Url("/404")));
  const RunRecord own =
      Run(Front::kOneAtATime, SongResolver{ResolverTemplate::ForHost(services.ResolverHost())});
  EXPECT_EQ(own.results.at(1).failure, SongFailure::kErrorPage);
}

}  // namespace
}  // namespace velbrook::test
