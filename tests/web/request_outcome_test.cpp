// What a page request tells beyond its body: why no answer came, a body left unread for its media
// type, and a redirect's Location read against the page.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/response_builders.h"
#include "tests/support/test_server.h"
#include "web/url_reference.h"
#include "web/visit_web_page.h"

namespace velbrook {
namespace {

namespace ts = test_support;

// A host name that the C library refuses to look up at all, so that no query leaves the machine: one
// of its labels passes the 63 bytes that a name's label may hold.
std::string UnresolvableHost() { return std::string(64, 'a') + ".invalid"; }

TEST(RequestOutcomeTest, AnAnswerlessRequestSaysWhyNoAnswerCame) {
  ts::TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/page", ts::HtmlResponse("<p>here</p>"));
  ts::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  struct Case {
    std::string url;
    NoAnswerCause cause;
    BodyEnd end;
  };
  const std::vector<Case> cases = {
      {server.Url("/page"), NoAnswerCause::kNone, BodyEnd::kWhole},
      {server.Url("/missing"), NoAnswerCause::kNone, BodyEnd::kWhole},  // an error page is an answer
      {closed.Url("/page"), NoAnswerCause::kNoConnection, BodyEnd::kNoAnswer},
      {"http://" + UnresolvableHost() + "/page", NoAnswerCause::kNameNotResolved, BodyEnd::kNoAnswer},
      {"https://" + UnresolvableHost() + ":8443/page", NoAnswerCause::kNameNotResolved, BodyEnd::kNoAnswer},
      {"http://user@127.0.0.1:1/page", NoAnswerCause::kRefused, BodyEnd::kNoAnswer},
      {"http://127.0.0.1:1/a page", NoAnswerCause::kRefused, BodyEnd::kNoAnswer},
      {"http://exa%mple/page", NoAnswerCause::kRefused, BodyEnd::kNoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    NoAnswerCause cause = NoAnswerCause::kRefused;
    BodyEnd end = BodyEnd::kLeftUnread;
    (void)VisitWebPage(c.url, {.bodyEnd = &end, .noAnswerCause = &cause});
    EXPECT_EQ(cause, c.cause);
    EXPECT_EQ(end, c.end);
  }
}

// A body whose Content-Type is the one the caller leaves unread ends the call at the headers, however
// large it is; any other body is read as always.
TEST(RequestOutcomeTest, ABodyOfTheUnreadTypeIsLeftAtTheHeaders) {
  ts::TestServer server;
  ASSERT_TRUE(server.Started());
  constexpr std::uint64_t kSongBytes = std::uint64_t{64} << 20;
  auto sent = std::make_shared<std::atomic<std::uint64_t>>(0);
  const auto song = [sent](const char* type) {
    ts::Response response = ts::StreamedPattern(kSongBytes);
    response.headers = {{"Content-Type", type}};
    const auto fill = response.stream->fill;
    response.stream->fill = [sent, fill](std::uint64_t offset, char* out, std::size_t size) {
      *sent += size;
      fill(offset, out, size);
    };
    return response;
  };
  server.Serve("/mpeg", song("audio/mpeg"));
  server.Serve("/flac", song("Audio/FLAC; rate=44100"));
  server.Serve("/octets", ts::OkResponse("the whole body", "application/octet-stream"));
  server.Serve("/page", ts::HtmlResponse("<p>a page</p>"));
  struct Case {
    const char* path;
    const char* unread;
    BodyEnd end;
    std::size_t bodyBytes;
  };
  const std::vector<Case> cases = {
      {"/mpeg", "audio/*", BodyEnd::kLeftUnread, 0},    {"/flac", "audio/*", BodyEnd::kLeftUnread, 0},
      {"/mpeg", "audio/mpeg", BodyEnd::kLeftUnread, 0}, {"/octets", "audio/*", BodyEnd::kWhole, 14},
      {"/page", "audio/*", BodyEnd::kWhole, 13},        {"/page", "text/*", BodyEnd::kLeftUnread, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " with " + c.unread + " unread");
    BodyEnd end = BodyEnd::kNoAnswer;
    Text headers;
    const Bytes body = VisitWebPage(server.Url(c.path), {.returnedHeaders = &headers,
                                                         .maxBodyBytes = std::uint64_t{1} << 20,
                                                         .bodyEnd = &end,
                                                         .unreadMediaType = Text(c.unread)});
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(body.size(), c.bodyBytes);
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200")) << headers;
  }
  // Only what the connection's buffers took before the close left the server, far from a whole song.
  EXPECT_LT(sent->load(), kSongBytes);
}

TEST(RequestOutcomeTest, ALocationIsReadAgainstThePageItCameFrom) {
  const std::string base = "http://resolver.example:8080/api/song?id=7&br=320";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://media.example/a/7.mp3?key=1", "http://media.example/a/7.mp3?key=1"},
      {"HTTPS://media.example/7.mp3", "https://media.example/7.mp3"},
      {"//cdn.example/7.mp3", "http://cdn.example/7.mp3"},
      {"/songs/7.mp3", "http://resolver.example:8080/songs/7.mp3"},
      {"7.mp3", "http://resolver.example:8080/api/7.mp3"},
      {"../media/7.mp3", "http://resolver.example:8080/media/7.mp3"},
      {"?id=8", "http://resolver.example:8080/api/song?id=8"},
      {"/songs/晴 天.mp3", "http://resolver.example:8080/songs/%e6%99%b4%20%e5%a4%a9.mp3"},
  };
  for (const auto& [location, resolved] : cases) {
    EXPECT_EQ(ResolveUrlReference(base, location), resolved) << location;
  }
  EXPECT_EQ(ResolveUrlReference("not a url", "/songs/7.mp3"), "");
}

}  // namespace
}  // namespace velbrook
