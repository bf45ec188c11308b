/*
 * Runs VisitWebPage end to end against local test servers and checks both what reached the server
 * and what came back. Covered areas are the header block it builds and writes back, the user
 * agent, the verb and body, cookie return and merge, connection reuse and the one retry, and
 * limits on headers, body size and time. Also covered are refusal of unsafe input, TLS trust,
 * redirects and proxies. A plain, a TLS and a proxy server are each created once as function
 * statics and shared by tests; tests that count connections or requests start a server of their
 * own so earlier calls cannot skew the counts. TearDown requires every test to leave no Internet
 * handle open and the extra CA file cleared.
 */
#include "web/visit_web_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text_routines.h"
#include "tests/support/closed_port.h"
#include "tests/support/test_server.h"
#include "web/internet.h"

namespace velbrook {
namespace {

using test_support::ClosedPort;
using test_support::ProxyOptions;
using test_support::RecordedRequest;
using test_support::Response;
using test_support::TestCertificates;
using test_support::TestServer;
using test_support::TlsOptions;

// The User-Agent value expected on the wire when the caller's headers name none; compared
// verbatim.
constexpr char kDefaultAgent[] = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// Size of the raw-headers buffer: when the headers do not fit, and when no headers arrive at all,
// the returned headers become this many spaces.
constexpr std::size_t kRawHeadersBytes = 5000;

// Copies the bytes into a std::string so EXPECT_EQ can compare them with literals and print them
// on failure.
std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The default lines that follow Accept when the caller gives none of them, separated by CRLF.
std::string DefaultLines(const std::string& url) {
  // The requested URL itself is the default Referer, so each expectation is built per URL.
  return "Referer: " + url + "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
}

// The header lines of a request without those the Internet layer adds by itself.
std::string LinesWithoutLayerOwn(const RecordedRequest& request) {
  // Drops the lines the layer adds by itself, so the rest can be compared directly with the block
  // that VisitWebPage writes back into extraHeaders.
  std::string kept;
  for (const Text& line : SplitText(request.RawHeaderLines(), "\r\n")) {
    // rfind with position 0 is a starts-with test, and it is case-sensitive: only lines that begin
    // exactly with "Host:" or "User-Agent:" are dropped.
    if (line.rfind("Host:", 0) == 0 || line.rfind("User-Agent:", 0) == 0) continue;
    // Rejoins with CRLF and no trailing break, the same shape as the block written back.
    if (!kept.empty()) kept += "\r\n";
    kept += line;
  }
  return kept;
}

class VisitWebPageTest : public ::testing::Test {
 protected:
  // Runs once before any test of the suite, so every call below works under these timeouts unless
  // a test changes them.
  static void SetUpTestSuite() {
    // Failures here are refused connections; short timeouts only bound a broken run.
    inet::SetTimeoutsForTesting({5000, 5000});
  }

  static TestServer& Server() {
    // Started on first use and shared by all tests; SetUp clears its recorded requests so
    // LastRequest refers to the running test only.
    static TestServer server;
    return server;
  }

  static TestServer& TlsServer() {
    static TestServer server(TlsOptions());
    return server;
  }

  static TestServer& ProxyServer() {
    static TestServer server(ProxyOptions());
    return server;
  }

  // An ASSERT in SetUp stops the test before its body runs when the shared server could not start.
  void SetUp() override {
    ASSERT_TRUE(Server().Started());
    Server().ClearRequests();
  }

  // Clearing the extra CA here keeps a test that trusted the test CA from making the
  // untrusted-certificate check in a later test pass by accident.
  void TearDown() override {
    inet::SetExtraCaFileForTesting("");
    EXPECT_EQ(inet::OpenHandleCount(), 0u) << "a request left a handle open";
  }

  static RecordedRequest LastRequest(const TestServer& server) {
    // Falls back to an empty request when none was recorded, so a missing request fails the
    // comparisons by value instead of dereferencing an empty optional.
    std::optional<RecordedRequest> request = server.LastRequest();
    return request ? *request : RecordedRequest{};
  }
};

TEST_F(VisitWebPageTest, UrlAloneSendsTheDefaultHeaderBlock) {
  Server().Serve("/default", test_support::OkResponse("page body"));
  const Text url = Server().Url("/default?x=1");

  EXPECT_EQ(AsString(VisitWebPage(url)), "page body");

  const RecordedRequest request = LastRequest(Server());
  EXPECT_EQ(request.RequestLine(), "GET /default?x=1 HTTP/1.1");
  // With no caller lines the whole block is Accept, then Referer, Accept-Language and
  // Content-Type, in that order.
  EXPECT_EQ(LinesWithoutLayerOwn(request), "Accept: */*\r\n" + DefaultLines(url)) << request.raw;
  EXPECT_EQ(request.FindHeader("User-Agent"), kDefaultAgent);
  // No Cookie line is sent when the cookies argument is omitted.
  EXPECT_EQ(request.HeaderCount("Cookie"), 0u);
  EXPECT_EQ(request.body, "");
}

TEST_F(VisitWebPageTest, HeaderBlockKeepsCallerLinesAndAddsWhatIsMissing) {
  Server().Serve("/headers", test_support::OkResponse("ok"));
  const Text url = Server().Url("/headers");
  struct Case {
    const char* extraHeaders;
    std::optional<Text> cookies;
    Text block;
  };
  // Each missing default is appended after the caller's lines in a fixed order, and present ones
  // are not repeated. For example, a caller Referer stays first and only Accept, Accept-Language
  // and Content-Type follow it. A "Cookie:" line comes last, and only when the cookies argument is
  // given and not empty.
  const Case cases[] = {
      {"", std::nullopt, "Accept: */*\r\n" + DefaultLines(url)},
      {"Referer: http://r.example/", std::nullopt,
       "Referer: http://r.example/\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
       "Content-Type: application/x-www-form-urlencoded"},
      // Presence tests are case-sensitive, and a longer name ending in the wanted one counts.
      {"accept: text/html", std::nullopt, "accept: text/html\r\nAccept: */*\r\n" + DefaultLines(url)},
      {"X-Accept: 1", std::nullopt, "X-Accept: 1\r\n" + DefaultLines(url)},
      {"Accept: a/b\r\nReferer: r\r\nAccept-Language: de\r\nContent-Type: text/plain", std::nullopt,
       "Accept: a/b\r\nReferer: r\r\nAccept-Language: de\r\nContent-Type: text/plain"},
      {"", Text("a=0; c=3"), "Accept: */*\r\n" + DefaultLines(url) + "\r\nCookie: a=0; c=3"},
      {"", Text(""), "Accept: */*\r\n" + DefaultLines(url)},
      // A cookie line of the caller's own stays beside the one made from `cookies`.
      {"Cookie: z=9", Text("a=0"), "Cookie: z=9\r\nAccept: */*\r\n" + DefaultLines(url) + "\r\nCookie: a=0"},
  };
  for (const Case& c : cases) {
    // A copy, because VisitWebPage writes the completed block back into this argument, as the
    // check below shows.
    Text headers = c.extraHeaders;
    Text cookies = c.cookies.value_or(Text());
    VisitOptions options{.extraHeaders = &headers};
    // The cookies pointer is set only when the case gives cookies, so std::nullopt tests the call
    // with no cookies argument at all.
    if (c.cookies) options.cookies = &cookies;
    EXPECT_EQ(AsString(VisitWebPage(url, options)), "ok");
    EXPECT_EQ(headers, c.block) << c.extraHeaders;
    // The block written back and the lines on the wire must be the same text.
    EXPECT_EQ(LinesWithoutLayerOwn(LastRequest(Server())), c.block) << c.extraHeaders;
  }
}

TEST_F(VisitWebPageTest, UserAgentComesFromTheCallersHeaders) {
  Server().Serve("/agent", test_support::OkResponse("ok"));
  const Text url = Server().Url("/agent");
  // A caller's own User-Agent line takes the agent's place on the wire; "X-User-Agent" lines, which
  // the agent search finds as well, leave the agent the session chose visible.
  const std::pair<const char*, const char*> cases[] = {
      {"", kDefaultAgent},
      {"User-Agent: Foo/1.0", "Foo/1.0"},
      {"X-User-Agent:  Bar/2 \r\nX-B: 1", "Bar/2"},
      {"X-User-Agent: Last/3", "Last/3"},
      {"x-user-agent: low/4", "low/4"},
      // The fallback takes the value after the block's first colon, but never past a line break.
      {"X-First: one\r\nX-User-Agent: Two", "one"},
  };
  // Each case's expected agent is the one FindHeader reports for the single User-Agent line on the
  // wire.
  for (const auto& [extraHeaders, agent] : cases) {
    Text headers = extraHeaders;
    EXPECT_EQ(AsString(VisitWebPage(url, {.extraHeaders = &headers})), "ok");
    const RecordedRequest request = LastRequest(Server());
    // Exactly one User-Agent line in every case: a caller's own User-Agent line takes the session
    // agent's place rather than going out beside it.
    EXPECT_EQ(request.HeaderCount("User-Agent"), 1u) << request.raw;
    EXPECT_EQ(request.FindHeader("User-Agent"), agent) << extraHeaders;
    // An agent spanning lines would smuggle in a second copy of the caller's line.
    EXPECT_LE(request.HeaderCount("X-User-Agent"), 1u) << request.raw;
  }
}

TEST_F(VisitWebPageTest, MethodDecidesVerbAndBody) {
  Server().Serve("/method", test_support::OkResponse("answer"));
  struct Case {
    std::optional<int> method;
    const char* verb;
    const char* sentBody;
    const char* returnedBody;
  };
  // Only the three known method values change the verb; 5 and -1 fall back to GET. HEAD still
  // sends the post text as a body, but its answer carries no body, so the result is empty.
  const Case cases[] = {
      {std::nullopt, "GET", "", "answer"},
      {kMethodGet, "GET", "", "answer"},
      {kMethodPost, "POST", "a=1", "answer"},
      {kMethodHead, "HEAD", "a=1", ""},
      {5, "GET", "", "answer"},
      {-1, "GET", "", "answer"},
  };
  for (const Case& c : cases) {
    // Starts empty, so the body is taken from postText; afterwards it holds whatever bytes were
    // sent.
    Bytes postBytes;
    EXPECT_EQ(AsString(VisitWebPage(Server().Url("/method"),
                                    {.method = c.method, .postText = "a=1", .postBytes = &postBytes})),
              c.returnedBody);
    const RecordedRequest request = LastRequest(Server());
    EXPECT_EQ(request.method, c.verb) << c.method.value_or(-99);
    EXPECT_EQ(request.body, c.sentBody) << c.verb;
    // The body bytes are filled from the text only when a body is sent.
    EXPECT_EQ(AsString(postBytes), c.sentBody) << c.verb;
  }
}

TEST_F(VisitWebPageTest, PostBytesGoAheadOfPostText) {
  Server().Serve("/post", test_support::OkResponse("ok"));
  // A NUL, a 0xFF byte and a CR LF pair show the bytes go out unaltered, not as text.
  const Bytes binary = {0x00, 0xFF, 'x', 0x0D, 0x0A};
  Bytes postBytes = binary;
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/post"),
                                  {.method = kMethodPost, .postText = "ignored", .postBytes = &postBytes})),
            "ok");
  EXPECT_EQ(LastRequest(Server()).body, AsString(binary));
  // Non-empty post bytes are sent as they are and left unchanged in the argument.
  EXPECT_EQ(postBytes, binary);

  // Without the by-reference argument the text still becomes the body.
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/post"), {.method = kMethodPost, .postText = "t=2"})), "ok");
  EXPECT_EQ(LastRequest(Server()).body, "t=2");
}

Response CookieResponse() {
  Response response = test_support::OkResponse("with cookies");
  // One header name is lower-case and one value carries an attribute, so the checks below show
  // that names match whatever their case and that only name=value reaches the returned cookies.
  response.headers = {{"set-cookie", "a=1; path=/"}, {"Set-Cookie", "b=2"}};
  return response;
}

TEST_F(VisitWebPageTest, ReturnedCookiesAndTheMerge) {
  Server().Serve("/cookies", CookieResponse());
  Server().Serve("/plain", test_support::OkResponse("no cookies"));
  struct Case {
    const char* path;
    std::optional<Text> cookies;
    const char* returnedCookies;
    const char* cookiesAfter;
  };
  // With no cookies argument the returned cookies are joined by "; ", but by ";" when a merge
  // runs. In the merge the new cookies come first and replace old ones of the same name; for
  // instance, old "a=0; c=3" with new a=1 and b=2 gives "a=1; b=2; c=3". Spaces around "=" are
  // dropped, so "k = v" becomes "k=v".
  const Case cases[] = {
      {"/cookies", std::nullopt, "a=1; b=2", ""},
      {"/cookies", Text("a=0; c=3"), "a=1;b=2", "a=1; b=2; c=3"},
      {"/cookies", Text(""), "a=1;b=2", "a=1; b=2"},
      {"/plain", std::nullopt, "", ""},
      {"/plain", Text("k = v"), "", "k=v"},
  };
  for (const Case& c : cases) {
    Text cookies = c.cookies.value_or(Text());
    // Preset so the test proves the argument is overwritten, with an empty string when the answer
    // sets no cookies.
    Text returnedCookies = "stale";
    Text returnedHeaders;
    VisitOptions options{.returnedCookies = &returnedCookies, .returnedHeaders = &returnedHeaders};
    if (c.cookies) options.cookies = &cookies;
    VisitWebPage(Server().Url(c.path), options);
    EXPECT_EQ(returnedCookies, c.returnedCookies) << c.path << " " << c.cookies.value_or("(omitted)");
    EXPECT_EQ(cookies, c.cookiesAfter) << c.path << " " << c.cookies.value_or("(omitted)");
    EXPECT_EQ(returnedHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << returnedHeaders;
    // Header names come back normalised: the lower-case "set-cookie" line appears as "Set-Cookie",
    // with its attribute kept.
    EXPECT_EQ(returnedHeaders.find("set-cookie"), std::string::npos) << returnedHeaders;
    if (std::string(c.path) == "/cookies") {
      EXPECT_NE(returnedHeaders.find("\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n"), std::string::npos)
          << returnedHeaders;
    }
  }
}

// A cookie with a carriage return would make the merged cookie text unsendable, and every later call
// with it would be refused: the item goes, the rest of the cookie text keeps working.
TEST_F(VisitWebPageTest, ACookieThatHoldsALineBreakIsLeftOut) {
  // The first Set-Cookie value holds a lone CR; only that item is dropped, and the well-formed k=v
  // after it still counts.
  Server().Serve("/cookies/evil",
                 test_support::RawResponse("HTTP/1.1 200 OK\r\nSet-Cookie: sid=1\rX-Evil: 1\r\n"
                                           "Set-Cookie: k=v\r\nContent-Length: 2\r\n\r\nok"));
  Server().Serve("/cookies/next", test_support::OkResponse("next"));
  Text cookies = "old=1";
  Text returnedCookies;
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/cookies/evil"),
                                  {.cookies = &cookies, .returnedCookies = &returnedCookies})),
            "ok");
  EXPECT_EQ(returnedCookies, "k=v");
  EXPECT_EQ(cookies, "k=v; old=1");
  // The merged text goes out as the next request's Cookie header, which shows it is still
  // sendable.
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/cookies/next"), {.cookies = &cookies})), "next");
  EXPECT_EQ(LastRequest(Server()).FindHeader("Cookie"), "k=v; old=1");
}

TEST_F(VisitWebPageTest, SuppliedCookiesTurnOffTheLibrarysOwnCookies) {
  // Without a cookies argument, the cookie set by the redirect reaches the landing page through
  // the library's own store.
  Response redirect = test_support::Redirect(Server().Url("/jar/landing"));
  redirect.headers.push_back({"Set-Cookie", "jar=1"});
  Server().Serve("/jar/start", redirect);
  Server().Serve("/jar/landing", test_support::OkResponse("landed"));

  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/jar/start"))), "landed");
  EXPECT_EQ(LastRequest(Server()).FindHeader("Cookie"), "jar=1");

  Text cookies;
  // An empty but present cookies argument is enough to stop the library's own cookie from being
  // sent.
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/jar/start"), {.cookies = &cookies})), "landed");
  EXPECT_EQ(LastRequest(Server()).HeaderCount("Cookie"), 0u) << LastRequest(Server()).raw;
}

// The server keeps connections alive, so a connection or a cookie that outlived its call would be
// used by the next one.
// Waits until the server sees none of its connections open.
bool AllConnectionsClose(const TestServer& server) {
  // Polls every 5 ms for up to 20 s and then reports the final count, so a connection that never
  // closes fails the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server.OpenConnectionCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return server.OpenConnectionCount() == 0;
}

// The connection of one call serves the next; the cookies, headers and body of a call never do.
TEST_F(VisitWebPageTest, OnlyTheConnectionOutlivesACall) {
  // A server of its own, so ConnectionCount counts only the three calls below.
  TestServer server;
  ASSERT_TRUE(server.Started());
  Response marked = test_support::OkResponse("marked");
  marked.headers.push_back({"Set-Cookie", "seen=1"});
  server.Serve("/mark", marked);
  server.Serve("/page", test_support::OkResponse("page"));

  Text headers = "X-Mine: 1";
  // The first call sends a custom header and receives a cookie; the second is a POST with a body;
  // the third, a plain GET, must carry none of them although all three share connection 1.
  EXPECT_EQ(AsString(VisitWebPage(server.Url("/mark"), {.extraHeaders = &headers})), "marked");
  Bytes body = TextToBytes("p=1");
  EXPECT_EQ(AsString(VisitWebPage(server.Url("/page"), {.method = kMethodPost, .postBytes = &body})), "page");
  EXPECT_EQ(AsString(VisitWebPage(server.Url("/page"))), "page");

  EXPECT_EQ(server.ConnectionCount(), 1u);
  const RecordedRequest last = LastRequest(server);
  EXPECT_EQ(last.connectionId, 1u);
  EXPECT_EQ(last.HeaderCount("Cookie"), 0u) << last.raw;
  EXPECT_EQ(last.HeaderCount("X-Mine"), 0u) << last.raw;
  EXPECT_EQ(last.method, "GET");
  EXPECT_EQ(last.body, "");

  // Pooled connections stay open until closed here; the wait is needed because the server notices
  // the close only some time later.
  inet::CloseIdleConnections();
  EXPECT_TRUE(AllConnectionsClose(server)) << "an idle connection stayed open";
}

// A kept connection is given up wherever reusing it would be wrong; the next call then still gets
// its answer, on a new connection.
TEST_F(VisitWebPageTest, AConnectionIsKeptOnlyWhenItCanServeAgain) {
  Response closing = test_support::OkResponse("closing");
  closing.closeConnection = true;
  Response old = test_support::OkResponse("old");
  old.version = "HTTP/1.0";
  old.headers.push_back({"Connection", "keep-alive"});
  // A whole response, after which the server closes without saying so.
  const Response dropped = test_support::RawResponse("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\ndropped");
  struct Case {
    const char* name;
    Response first;
    VisitOptions options;
    std::string firstBody;
  };
  const Case cases[] = {
      {"Connection: close", closing, {}, "closing"},
      {"an HTTP/1.0 answer", old, {}, "old"},
      {"a closed kept connection", dropped, {}, "dropped"},
      {"an unread body", test_support::OkResponse(std::string(100'000, 'u')), {.maxBodyBytes = 10}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, so connection ids start at 1 and a second connection proves the
    // first was not reused.
    TestServer server;
    ASSERT_TRUE(server.Started());
    server.Serve("/first", c.first);
    server.Serve("/second", test_support::OkResponse("second"));
    EXPECT_EQ(AsString(VisitWebPage(server.Url("/first"), c.options)), c.firstBody);
    EXPECT_EQ(AsString(VisitWebPage(server.Url("/second"))), "second");
    EXPECT_EQ(server.ConnectionCount(), 2u);
    EXPECT_EQ(LastRequest(server).connectionId, 2u);
    // Closes what the pool kept, so no connection outlives its case.
    inet::CloseIdleConnections();
  }
}

// A server that drops a kept connection when the next request arrives, before answering it: the
// request goes out once more on a new connection. A request that fails on a new connection is not
// repeated.
TEST_F(VisitWebPageTest, ARequestLostOnAKeptConnectionIsSentAgainOnce) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  // Only the first /again, on connection 1, gets an empty raw response, which closes without
  // answering; the resent request, on connection 2, is answered.
  server.Handle("/again", [](const RecordedRequest& request) {
    return request.connectionId == 1 && request.Path() == "/again" ? test_support::RawResponse("")
                                                                   : test_support::OkResponse("again");
  });
  server.Serve("/first", test_support::OkResponse("first"));
  server.Serve("/lost", test_support::RawResponse(""));
  EXPECT_EQ(AsString(VisitWebPage(server.Url("/first"))), "first");
  EXPECT_EQ(AsString(VisitWebPage(server.Url("/again"), {.method = kMethodPost, .postText = "p=1"})),
            "again");
  std::vector<RecordedRequest> requests = server.Requests();
  // Three requests: /first and the lost /again on connection 1, then the repeat on connection 2
  // carrying the same POST body.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].connectionId, 1u);
  EXPECT_EQ(requests[2].connectionId, 2u);
  EXPECT_EQ(requests[2].body, "p=1");

  // With no kept connection left, /lost goes out on a new connection, so its failure is not
  // repeated and exactly one request is recorded.
  inet::CloseIdleConnections();
  server.ClearRequests();
  EXPECT_TRUE(VisitWebPage(server.Url("/lost")).empty());
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(VisitWebPageTest, IdleConnectionsCloseAfterTheirTime) {
  // Long enough that the connection is certainly still open at the first look, on a busy machine too.
  inet::SetTimeoutsForTesting({.connectMs = 5000, .stallMs = 5000, .keptAliveMs = 2000});
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/page", test_support::OkResponse("page"));
  EXPECT_EQ(AsString(VisitWebPage(server.Url("/page"))), "page");
  EXPECT_EQ(server.OpenConnectionCount(), 1u);
  EXPECT_TRUE(AllConnectionsClose(server));
  // Sets back the connect and stall timeouts the suite uses, so later tests are not run under this
  // test's values.
  inet::SetTimeoutsForTesting({5000, 5000});
}

// Calls on several threads at once each get their own answer; a kept connection serves one call
// at a time.
TEST_F(VisitWebPageTest, ThreadsShareThePoolSafely) {
  // 4 threads making 25 calls each, 100 in all; each path names its thread and call, so an answer
  // that reaches the wrong call shows up as a mismatch.
  constexpr int kThreads = 4;
  constexpr int kCallsPerThread = 25;
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.HandlePrefix("/n/", [](const RecordedRequest& request) {
    // substr(3) drops "/n/" and leaves the id, which the answer echoes.
    return test_support::OkResponse("answer " + request.Path().substr(3));
  });
  std::vector<std::thread> threads;
  // One counter per thread, each written only by its own thread, so the counters need no locking.
  std::vector<int> wrong(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        const std::string id = std::to_string(t) + "-" + std::to_string(i);
        if (AsString(VisitWebPage(server.Url("/n/" + id))) != "answer " + id) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // Fewer connections than calls proves pooled connections were reused across the concurrent
  // calls.
  EXPECT_LT(server.ConnectionCount(), static_cast<std::size_t>(kThreads * kCallsPerThread));
  inet::CloseIdleConnections();
  EXPECT_TRUE(AllConnectionsClose(server));
}

TEST_F(VisitWebPageTest, BodyIsReturnedWhateverTheStatus) {
  // A 404 answer still yields its body.
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/nowhere"))), test_support::kNotFoundHtml);

  const Response redirect = test_support::Redirect(Server().Url("/target"), 301);
  Server().Serve("/moved", redirect);
  Server().Serve("/target", test_support::OkResponse("target body"));
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/moved"))), "target body");
  Text returnedHeaders;
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/moved"),
                                  {.returnedHeaders = &returnedHeaders, .noRedirect = true})),
            redirect.body);
  EXPECT_EQ(returnedHeaders.rfind("HTTP/1.1 301", 0), 0u) << returnedHeaders;
  EXPECT_EQ(LastRequest(Server()).Path(), "/moved");
}

TEST_F(VisitWebPageTest, HeadersBeyondTheBufferGiveSpaces) {
  // The raw headers of these responses are exactly the bytes before the body; with the terminating
  // zero 4999 bytes fill the buffer, 5000 overflow it.
  auto rawWithHeaderBytes = [](std::size_t headerBytes) {
    const std::string head = "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nContent-Length: 4\r\nX-Pad: ";
    const std::string tail = "\r\n\r\n";
    // The pad is sized so the headers total exactly headerBytes; 4999 plus the terminating zero
    // fills the 5000-byte buffer, while 5000 overflows it.
    return head + std::string(headerBytes - head.size() - tail.size(), 'p') + tail;
  };
  struct Case {
    std::size_t headerBytes;
    bool fits;
  };
  for (const Case c : {Case{4999, true}, Case{5000, false}, Case{9000, false}}) {
    const std::string head = rawWithHeaderBytes(c.headerBytes);
    Server().Serve("/big", test_support::RawResponse(head + "body"));
    Text returnedHeaders;
    Text returnedCookies = "stale";
    EXPECT_EQ(AsString(VisitWebPage(Server().Url("/big"), {.returnedCookies = &returnedCookies,
                                                           .returnedHeaders = &returnedHeaders})),
              "body");
    EXPECT_EQ(returnedHeaders, c.fits ? head : Text(kRawHeadersBytes, ' ')) << c.headerBytes;
    // Cookies are read from the raw headers, so when the headers overflow, none are returned even
    // though s=1 was set; the body still arrives.
    EXPECT_EQ(returnedCookies, c.fits ? "s=1" : "") << c.headerBytes;
  }
}

TEST_F(VisitWebPageTest, ABodyPastItsLimitGivesTheEmptyResult) {
  // A 5000-byte body sent both with a Content-Length and as 700-byte chunks, so the limit is
  // checked for both framings.
  const std::string body(5000, 'b');
  Server().Serve("/sized", test_support::OkResponse(body));
  Server().Serve("/unsized", test_support::Chunked(body, 700));
  struct Case {
    const char* path;
    std::uint64_t limit;
    bool kept;
  };
  // A limit equal to the size keeps the body and one byte less gives the empty result; a limit of
  // 0 also gives the empty result rather than meaning no limit.
  const Case cases[] = {
      {"/sized", 5000, true},    {"/sized", 4999, false},   {"/unsized", 5000, true},
      {"/unsized", 4999, false}, {"/unsized", 1000, false}, {"/sized", 0, false},
  };
  for (const Case& c : cases) {
    Text returnedHeaders;
    const Bytes got =
        VisitWebPage(Server().Url(c.path), {.returnedHeaders = &returnedHeaders, .maxBodyBytes = c.limit});
    EXPECT_EQ(AsString(got), c.kept ? body : "") << c.path << " " << c.limit;
    EXPECT_EQ(returnedHeaders.rfind("HTTP/1.1 200", 0), 0u) << "the headers still come back";
  }
}

TEST_F(VisitWebPageTest, ATimeLimitCoversTheWholeRequest) {
  using std::chrono::milliseconds;
  Response late = test_support::OkResponse("late");
  // The headers come 3000 ms late, far past the 300 ms limit below.
  late.delayBeforeHeaders = milliseconds(3000);
  Server().Serve("/late", late);
  const std::string slowBody(40, 's');
  // Each piece comes well within the stall limit; the whole body takes about a second.
  Server().Serve("/slow", test_support::Slow(slowBody, 4, milliseconds(100)));
  struct Case {
    const char* path;
    milliseconds limit;
    std::string expected;
  };
  const Case cases[] = {
      {"/late", milliseconds(300), ""},
      {"/slow", milliseconds(400), ""},
      {"/slow", milliseconds(5000), slowBody},
  };
  for (const Case& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    // The limit bounds the whole call, not each read: the slow body's pieces each come in time,
    // yet the 400 ms limit still ends it with the empty result.
    EXPECT_EQ(AsString(VisitWebPage(Server().Url(c.path), {.timeLimit = c.limit})), c.expected) << c.path;
    // The margin is for a loaded machine under the sanitizers.
    EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + milliseconds(1500)) << c.path;
  }
}

TEST_F(VisitWebPageTest, NothingIsSentWhileTransfersAreInterrupted) {
  Server().Serve("/page", test_support::OkResponse("page"));
  // While transfers are interrupted the call fails before anything is sent; after the interrupt is
  // cleared the same call works.
  inet::InterruptTransfers();
  EXPECT_TRUE(VisitWebPage(Server().Url("/page")).empty());
  inet::ClearTransferInterrupt();
  EXPECT_EQ(Server().RequestCount(), 0u);
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/page"))), "page");
}

// Each of these would put text of the caller's choosing onto a line of its own, or send the request
// (with the caller's cookies and a Referer holding the URL) to the host written before an "@".
TEST_F(VisitWebPageTest, UnsafeUrlsAndHeaderTextAreRefusedBeforeAnyRequest) {
  // Host and port of the shared server, used to put its address before an "@" so that the
  // request's real target would be another host.
  const std::string hostPort = Server().HostPort();
  struct Case {
    std::string url;
    Text headers;
    Text cookies;
  };
  // The URL cases hold a space, CR LF, LF, tab, NUL or DEL in the path, or a host written before
  // "@". The header cases hold a bare LF, a bare CR, an empty line or a trailing CR, and the
  // cookie case holds CR LF.
  const Case cases[] = {
      {Server().Url("/a b"), "", ""},
      {Server().Url("/a\r\nX-Injected: 1"), "", ""},
      {Server().Url("/a\nb"), "", ""},
      {Server().Url("/a\tb"), "", ""},
      {Server().Url(std::string("/a\0b", 4)), "", ""},
      {Server().Url("/a\x7F"), "", ""},
      {"http://" + hostPort + "@shop.test/x", "", ""},
      {"http://" + hostPort + "@" + hostPort + "/x", "", ""},
      {hostPort + "@shop.test/x", "", ""},
      {Server().Url("/x"), "X-A: 1\nX-B: 2", ""},
      {Server().Url("/x"), "X-A: 1\rX-B: 2", ""},
      {Server().Url("/x"), "X-A: 1\r\n\nX-B: 2", ""},
      {Server().Url("/x"), "X-A: 1\r", ""},
      {Server().Url("/x"), "", "a=1\r\nX-B: 2"},
  };
  // Recorded so the test can show that no case opened even a connection.
  const std::size_t connectionsBefore = Server().ConnectionCount();
  for (const Case& c : cases) {
    Text headers = c.headers;
    Text cookies = c.cookies;
    Text returnedHeaders = "old headers";
    EXPECT_TRUE(
        VisitWebPage(c.url,
                     {.cookies = &cookies, .extraHeaders = &headers, .returnedHeaders = &returnedHeaders})
            .empty())
        << c.url;
    EXPECT_EQ(headers, c.headers) << c.url;
    EXPECT_EQ(cookies, c.cookies) << c.url;
    // A refusal writes nothing back: headers, cookies and returned headers keep their old text,
    // unlike a request that goes out and fails.
    EXPECT_EQ(returnedHeaders, "old headers") << c.url;
  }
  EXPECT_EQ(Server().RequestCount(), 0u) << LastRequest(Server()).raw;
  EXPECT_EQ(Server().ConnectionCount(), connectionsBefore);

  // Line breaks as CR LF pairs separate the caller's lines as usual.
  Server().Serve("/x", test_support::OkResponse("x"));
  // A well-formed CR LF between lines is the only line break accepted.
  Text headers = "X-A: 1\r\nX-B: 2";
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/x"), {.extraHeaders = &headers})), "x");
  EXPECT_EQ(LastRequest(Server()).FindHeader("X-B"), "2");
}

TEST_F(VisitWebPageTest, CharactersBeyondAsciiGoOutAsUtf8) {
  Server().HandlePrefix("/song/", [](const RecordedRequest&) { return test_support::OkResponse("found"); });
  // "中" in the ANSI code page; a "/" and a "?" around it stay what they are.
  const Text url = Server().Url("/song/\xD6\xD0/a?q=\xD6\xD0");
  EXPECT_EQ(AsString(VisitWebPage(url)), "found");
  // Non-ASCII bytes are turned into UTF-8 and percent-encoded in upper-case hex in both path and
  // query.
  EXPECT_EQ(LastRequest(Server()).target, "/song/%E4%B8%AD/a?q=%E4%B8%AD");
}

TEST_F(VisitWebPageTest, UnreachableHostGivesNothing) {
  ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  Text cookies = "a=1; b = 2";
  Text returnedCookies = "stale";
  Text returnedHeaders;
  Text headers;
  Bytes postBytes;
  // A POST that reaches no server, so the returned arguments show what a failed connection leaves
  // behind.
  const Bytes body = VisitWebPage(closed.Url("/x"), {.method = kMethodPost,
                                                     .postText = "p=1",
                                                     .cookies = &cookies,
                                                     .returnedCookies = &returnedCookies,
                                                     .extraHeaders = &headers,
                                                     .returnedHeaders = &returnedHeaders,
                                                     .postBytes = &postBytes});
  EXPECT_TRUE(body.empty());
  // The returned headers become spaces and the returned cookies are emptied, even though no answer
  // came.
  EXPECT_EQ(returnedHeaders, Text(kRawHeadersBytes, ' '));
  EXPECT_EQ(returnedCookies, "");
  // The merge still runs, with no new cookies.
  EXPECT_EQ(cookies, "a=1; b=2");
}

TEST_F(VisitWebPageTest, UnopenableRequestLeavesEveryArgumentAlone) {
  // No host refuses the connection handle; a blank in the host refuses the request handle.
  for (const char* url : {"http:///x", "http://bad host/x"}) {
    Text cookies = "a = 1";
    Text returnedCookies = "old cookies";
    Text headers = "X-Mine: 1";
    Text returnedHeaders = "old headers";
    Bytes postBytes;
    const Bytes body = VisitWebPage(url, {.method = kMethodPost,
                                          .postText = "p=1",
                                          .cookies = &cookies,
                                          .returnedCookies = &returnedCookies,
                                          .extraHeaders = &headers,
                                          .returnedHeaders = &returnedHeaders,
                                          .postBytes = &postBytes});
    EXPECT_TRUE(body.empty()) << url;
    // The cookies keep their spaces around "=", so not even the merge ran, and the post bytes stay
    // empty despite the POST.
    EXPECT_EQ(cookies, "a = 1") << url;
    EXPECT_EQ(returnedCookies, "old cookies") << url;
    EXPECT_EQ(headers, "X-Mine: 1") << url;
    EXPECT_EQ(returnedHeaders, "old headers") << url;
    EXPECT_TRUE(postBytes.empty()) << url;
  }
}

TEST_F(VisitWebPageTest, HttpsNeedsATrustedCertificate) {
  ASSERT_TRUE(TlsServer().Started());
  TlsServer().Serve("/secure", test_support::OkResponse("secret"));
  // The scheme's letter case does not matter for the secure test.
  const Text url = "HTTPS://" + TlsServer().HostPort() + "/secure";

  // The test server's certificate comes from a test CA that is not trusted yet, so this call must
  // fail and leave the returned headers as spaces.
  Text returnedHeaders = "untouched";
  EXPECT_TRUE(VisitWebPage(url, {.returnedHeaders = &returnedHeaders}).empty());
  EXPECT_EQ(returnedHeaders, Text(kRawHeadersBytes, ' '));

  // Trusting the test CA lets the same URL succeed; TearDown clears it again.
  inet::SetExtraCaFileForTesting(TestCertificates::Shared()->CaPemPath());
  EXPECT_EQ(AsString(VisitWebPage(url)), "secret");
  const RecordedRequest request = LastRequest(TlsServer());
  EXPECT_TRUE(request.tls);
  // The Referer repeats the URL as given, upper-case scheme included.
  EXPECT_EQ(request.FindHeader("Referer"), url);
}

TEST_F(VisitWebPageTest, HttpRequestFollowsARedirectToHttps) {
  ASSERT_TRUE(TlsServer().Started());
  // The CA must be trusted before the redirect is followed, or the HTTPS leg would fail.
  inet::SetExtraCaFileForTesting(TestCertificates::Shared()->CaPemPath());
  TlsServer().Serve("/upgraded", test_support::OkResponse("upgraded body"));
  Server().Serve("/upgrade", test_support::Redirect(TlsServer().Url("/upgraded")));
  EXPECT_EQ(AsString(VisitWebPage(Server().Url("/upgrade"))), "upgraded body");
  EXPECT_TRUE(LastRequest(TlsServer()).tls);
}

TEST_F(VisitWebPageTest, ProxyCarriesHttpAndTunnelsHttps) {
  ASSERT_TRUE(ProxyServer().Started());
  // The proxy is shared across tests, so its record is cleared before counting.
  ProxyServer().ClearRequests();
  Server().Serve("/via", test_support::OkResponse("via proxy"));
  const Text url = Server().Url("/via");
  EXPECT_EQ(AsString(VisitWebPage(url, {.proxy = ProxyServer().HostPort()})), "via proxy");
  ASSERT_EQ(ProxyServer().RequestCount(), 1u);
  // For plain HTTP the proxy receives the full URL in the request line and forwards the request
  // itself.
  EXPECT_EQ(LastRequest(ProxyServer()).RequestLine(), "GET " + url + " HTTP/1.1");

  ASSERT_TRUE(TlsServer().Started());
  inet::SetExtraCaFileForTesting(TestCertificates::Shared()->CaPemPath());
  TlsServer().Serve("/tunnel", test_support::OkResponse("tunnelled"));
  ProxyServer().ClearRequests();
  EXPECT_EQ(AsString(VisitWebPage(TlsServer().Url("/tunnel"), {.proxy = ProxyServer().HostPort()})),
            "tunnelled");
  ASSERT_EQ(ProxyServer().RequestCount(), 1u);
  // For HTTPS the proxy sees only a CONNECT to host:port; the GET for /tunnel travels inside the
  // tunnel and is recorded by the TLS server.
  const RecordedRequest connect = LastRequest(ProxyServer());
  EXPECT_EQ(connect.method, "CONNECT");
  EXPECT_EQ(connect.target, TlsServer().HostPort());
  EXPECT_EQ(LastRequest(TlsServer()).Path(), "/tunnel");
}

}  // namespace
}  // namespace velbrook
