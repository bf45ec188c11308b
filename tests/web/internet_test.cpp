/*
 * Tests the inet layer against local test servers. Sessions come from Open, requests from OpenUrl
 * or from Connect, HttpOpenRequest and HttpSendRequest, bodies are read with ReadFile or ReadAll,
 * and handles end with CloseHandle. InternetTest shares one server across its suite, clears that
 * server's recorded requests before each test, and checks after each test that closing the session
 * brings the open-handle count back to where it began. The ForTesting hooks change process-wide
 * settings, so TearDown resets them after every fixture test, and the fixture-less HTTPS test
 * resets its own. ProxyTest pairs a proxy server with an origin server and clears proxy
 * environment variables around each test.
 */
#include "web/internet.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/encoding.h"
#include "tests/support/test_server.h"
#include "tests/web/read_all.h"

namespace velbrook::inet {
namespace {

using test_support::Response;
using test_support::TestServer;
namespace ts = test_support;
using ts::ProxyOptions;
using ts::TlsOptions;

// The length goes in as the buffer's capacity and comes back as the count written. A failed query,
// including headers longer than 5000 bytes, yields a marker string, so a comparison fails readably
// instead of reading garbage.
std::string RawHeaders(Handle handle) {
  std::vector<char> buffer(5000);
  std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
  if (!HttpQueryRawHeaders(handle, buffer.data(), &length)) return "(query failed)";
  return std::string(buffer.data(), length);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
 public:
  // The old value is saved before anything changes, so the destructor can put it back; a null
  // value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value == nullptr) {
      EXPECT_EQ(unsetenv(name), 0);
    } else {
      EXPECT_EQ(setenv(name, value, 1), 0);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      (void)setenv(name_, old_->c_str(), 1);  // restoring the environment cannot fail usefully
    } else {
      (void)unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; every use here passes a string
  // literal.
  const char* name_;
  // Empty means the variable was unset before, so the destructor unsets it instead of setting it
  // to an empty string.
  std::optional<std::string> old_;
};

class InternetTest : public ::testing::Test {
 protected:
  // The server lives on the heap between tests and is shared by all of them, so each test sees it
  // already started with whatever routes earlier tests added.
  static void SetUpTestSuite() {
    server_ = new TestServer();
    ASSERT_TRUE(server_->Started());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // Clearing first means LastRequest and RequestCount only see this test's requests. The baseline
  // is taken before the session opens, so TearDown's check covers the session and every handle
  // opened under it.
  void SetUp() override {
    server_->ClearRequests();
    baseline_ = OpenHandleCount();
    session_ = Open("LayerTest/1.0", kOpenTypeDirect, "", "", 0);
    ASSERT_NE(session_, 0u);
  }
  // The session is closed before the count is compared, because handles that tests leave open are
  // closed with it. The timeout and CA resets give later tests the defaults even after a test
  // changed them.
  void TearDown() override {
    EXPECT_TRUE(CloseHandle(session_));
    EXPECT_EQ(OpenHandleCount(), baseline_) << "closing the session closes everything under it";
    SetTimeoutsForTesting({});
    SetExtraCaFileForTesting("");
  }

  // An empty header string passes a size of zero. Callers often leave the returned handle open,
  // and it is closed with the session.
  Handle Get(const std::string& url, const std::string& headers = "", std::uint32_t flags = kFlagReload) {
    return OpenUrl(session_, url, headers.data(), headers.size(), flags);
  }

  static TestServer* server_;
  std::size_t baseline_ = 0;
  Handle session_ = 0;
};

TestServer* InternetTest::server_ = nullptr;

// The same 100,000 bytes arrive with a length, in chunks, ended by closing, and in slow pieces,
// and a 404 must still hand over its own page.
TEST_F(InternetTest, BodiesArriveWhateverTheirFraming) {
  const std::string body = ts::PatternBytes(100'000, 7);
  struct Case {
    const char* path;
    Response response;
    int status;
  };
  const std::vector<Case> cases = {
      {"/length", ts::OkResponse(body), 200},
      {"/chunked", ts::Chunked(body, 777), 200},
      {"/close", ts::CloseDelimited(body), 200},
      {"/slow", ts::Slow(body.substr(0, 3000), 1000, std::chrono::milliseconds(20)), 200},
      {"/missing", ts::NotFoundHtml(), 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server_->Serve(c.path, c.response);
    const Handle handle = Get(server_->Url(c.path));
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(HttpStatusCode(handle), c.status);
    const ReadResult read = ReadAll(handle, 1000);
    EXPECT_TRUE(read.ok);
    // The expected body is the response's own, so for the 404 case the HTML page must be read, not
    // an empty body.
    EXPECT_EQ(read.body, c.response.body);
    // The count is preset to 99 so the test can see a read after the end succeed and set it to
    // zero.
    std::uint32_t count = 99;
    char byte = 0;
    EXPECT_TRUE(ReadFile(handle, &byte, 1, &count)) << "the end stays the end";
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(handle));
  }
}

TEST_F(InternetTest, CallerHeaderBlockGoesOutAsGivenAndNothingIsAdvertisedBesideIt) {
  server_->Serve("/h", ts::OkResponse("x"));
  // The block ends without CRLF, yet the expected text ends each of the four lines with CRLF. The
  // two doubled blanks in X-Odd check that whitespace is not normalized.
  const std::string headers =
      "Accept: text/x\r\nX-Odd:  two  blanks\r\nAccept-Encoding: gzip, deflate\r\nUser-Agent: Caller/2";
  const Handle handle = Get(server_->Url("/h"), headers, kFlagReload | kFlagDecodeContent);
  ASSERT_NE(handle, 0u);
  const auto request = server_->LastRequest();
  ASSERT_TRUE(request);
  EXPECT_NE(request->RawHeaderLines().find(
                "Accept: text/x\r\nX-Odd:  two  blanks\r\nAccept-Encoding: gzip, deflate\r\n"
                "User-Agent: Caller/2\r\n"),
            std::string::npos)
      << request->raw;
  // The decode flag is set, yet Accept-Encoding appears once, which shows the layer adds none of
  // its own beside the caller's.
  EXPECT_EQ(request->HeaderCount("User-Agent"), 1u);
  EXPECT_EQ(request->HeaderCount("Accept-Encoding"), 1u);
  EXPECT_EQ(request->HeaderCount("Accept"), 1u);

  // Without caller lines only the session's agent and Host go out.
  const Handle bare = Get(server_->Url("/h"), "", kFlagReload | kFlagDecodeContent);
  ASSERT_NE(bare, 0u);
  const auto plain = server_->LastRequest();
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->FindHeader("User-Agent").value_or(""), "LayerTest/1.0");
  // Even with the decode flag set, a request without caller lines carries none of these headers.
  for (const char* name : {"Accept", "Accept-Encoding", "Content-Type", "Expect", "Cookie"}) {
    EXPECT_EQ(plain->HeaderCount(name), 0u) << name;
  }
}

TEST_F(InternetTest, RequestsSendTheirVerbAndBody) {
  server_->Serve("/v", ts::OkResponse("answer"));
  struct Case {
    const char* verb;
    std::string body;
    const char* expectedBody;  // what the caller reads back
  };
  const std::vector<Case> cases = {
      {"GET", "", "answer"},
      {"POST", "a=1", "answer"},
      {"POST", std::string(5000, 'p'), "answer"},  // large enough for curl to think of Expect
      {"HEAD", "a=1", ""},
      {"HEAD", "", ""},
  };
  // One connection with an empty user and password serves every case, so requests run one after
  // another on it.
  const Handle connection = Connect(session_, "127.0.0.1", server_->Port(), "", "", kServiceHttp, 0);
  ASSERT_NE(connection, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.verb) + " " + std::to_string(c.body.size()));
    const Handle request = HttpOpenRequest(connection, c.verb, "/v?q=1", "HTTP/1.1", kFlagReload);
    ASSERT_NE(request, 0u);
    const std::string headers = "Content-Type: text/plain";
    ASSERT_TRUE(HttpSendRequest(request, headers.data(), headers.size(), c.body.data(), c.body.size()));
    // The request is inspected right after the send returns, which relies on the send having
    // reached the server by then.
    const auto recorded = server_->LastRequest();
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->method, c.verb);
    EXPECT_EQ(recorded->target, "/v?q=1");
    EXPECT_EQ(recorded->body, c.body);
    // No Expect header goes out for any case, including the 5000-byte body.
    EXPECT_EQ(recorded->HeaderCount("Expect"), 0u);
    // A HEAD that carries a body still sends it, as checked above, but reads back nothing.
    EXPECT_EQ(ReadAll(request).body, c.expectedBody);
  }
  EXPECT_TRUE(CloseHandle(connection));
}

// A HEAD answer carries no body, whatever its headers announce: a redirect's announced body is not
// waited for, with or without a body sent along with the request. The hops go as with any other
// request: a 302 drops the body, a 307 keeps it, and another origin sees no credentials.
TEST_F(InternetTest, AHeadAnsweredByARedirectThatAnnouncesABodyFollowsItAtOnce) {
  // A wait for the redirect's unsent body would run to this 20-second stall limit, which the
  // ten-second bound below would catch.
  SetTimeoutsForTesting({.connectMs = 20000, .stallMs = 20000});
  // A server that would close the waiting connection soon would end the wait as well.
  ts::ServerOptions patient;
  patient.idleTimeout = std::chrono::seconds(60);
  TestServer origin(patient);
  TestServer other;
  ASSERT_TRUE(origin.Started());
  ASSERT_TRUE(other.Started());
  for (TestServer* server : {&origin, &other}) server->Serve("/head/landed", ts::OkResponse("landed"));
  struct Case {
    const char* body;
    int status;
    TestServer* target;
    const char* bodyAfter;
    bool credentialsAfter;
  };
  // For example, {"a=1", 307, &other, "a=1", false}: a HEAD with a body, moved by a 307 to the
  // other server, arrives there with its body but without Cookie or Authorization.
  const Case cases[] = {
      {"", 302, &origin, "", true},       {"a=1", 302, &origin, "", true}, {"a=1", 307, &origin, "a=1", true},
      {"a=1", 307, &other, "a=1", false}, {"", 302, &other, "", false},
  };
  const Handle connection = Connect(session_, "127.0.0.1", origin.Port(), "", "", kServiceHttp, 0);
  ASSERT_NE(connection, 0u);
  // Both headers count as credentials, and the cases check that each is dropped when the hop
  // changes origin.
  const std::string headers = "Cookie: c=1\r\nAuthorization: Basic eDp5";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.body) + " " + std::to_string(c.status) + (c.target == &origin ? "" : " away"));
    Response redirect = ts::Redirect(c.target->Url("/head/landed"), c.status);
    redirect.body = std::string(500, 'r');  // announced by its Content-Length, never sent for a HEAD
    origin.Serve("/head/moved", redirect);
    // Clearing here makes LastRequest the landed hop. When the target is the origin itself, the
    // /head/moved request is recorded before the landed one.
    c.target->ClearRequests();
    const auto started = std::chrono::steady_clock::now();
    const Handle request = HttpOpenRequest(connection, "HEAD", "/head/moved", "HTTP/1.1", kFlagReload);
    ASSERT_NE(request, 0u);
    EXPECT_TRUE(HttpSendRequest(request, headers.data(), headers.size(), c.body, std::strlen(c.body)));
    // The status is the final hop's, not the redirect's.
    EXPECT_EQ(HttpStatusCode(request), 200);
    const ReadResult read = ReadAll(request);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.body, "");
    // Far below the stall limit that a wait for the redirect's body would run into.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    const auto landed = c.target->LastRequest();
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->target, "/head/landed");
    EXPECT_EQ(landed->method, "HEAD");
    EXPECT_EQ(landed->body, c.bodyAfter);
    EXPECT_EQ(landed->HeaderCount("Cookie"), c.credentialsAfter ? 1u : 0u);
    EXPECT_EQ(landed->HeaderCount("Authorization"), c.credentialsAfter ? 1u : 0u);
    EXPECT_TRUE(CloseHandle(request));
  }
  EXPECT_TRUE(CloseHandle(connection));
}

TEST_F(InternetTest, OnlyHttpAndHttpsAreOpenedOrFollowed) {
  // Redirects into file and ftp must fail just as direct opens of those schemes do.
  server_->AddRedirect("/to-file", "file:///etc/passwd");
  server_->AddRedirect("/to-ftp", "ftp://127.0.0.1:1/a.mp3");
  for (const std::string& url : {std::string("file:///etc/passwd"), std::string("FILE:///etc/hostname"),
                                 std::string("ftp://127.0.0.1:1/a"), std::string("gopher://127.0.0.1/"),
                                 std::string("127.0.0.1/no-scheme"), std::string(""),
                                 server_->Url("/to-file"), server_->Url("/to-ftp")}) {
    EXPECT_EQ(Get(url), 0u) << url;
  }
  // Only the session remains open, even after opens that reached the server and got a redirect
  // back.
  const std::size_t count = OpenHandleCount();
  EXPECT_EQ(count, baseline_ + 1) << "failed opens leave no handle behind";
  server_->Serve("/upper", ts::OkResponse("upper"));
  const std::string upper = "HTTP://" + server_->HostPort() + "/upper";
  const Handle handle = Get(upper);
  ASSERT_NE(handle, 0u) << "the scheme is compared without letter case";
  EXPECT_EQ(ReadAll(handle).body, "upper");
}

TEST_F(InternetTest, RedirectsAreFollowedUpToTheLimitUnlessSwitchedOff) {
  server_->Serve("/target", ts::OkResponse("landed"));
  server_->AddRedirect("/hop", server_->Url("/target"), 301);
  server_->AddRedirect("/loop", server_->Url("/loop"));

  const Handle followed = Get(server_->Url("/hop"));
  ASSERT_NE(followed, 0u);
  EXPECT_EQ(HttpStatusCode(followed), 200);
  // Finding the status line at position zero shows that the raw headers belong to the final 200,
  // not to the 301.
  EXPECT_EQ(RawHeaders(followed).rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << "the final response's headers";
  EXPECT_EQ(ReadAll(followed).body, "landed");

  const Handle kept = Get(server_->Url("/hop"), "", kFlagReload | kFlagNoAutoRedirect);
  ASSERT_NE(kept, 0u);
  EXPECT_EQ(HttpStatusCode(kept), 301);
  EXPECT_NE(ReadAll(kept).body.find("<html"), std::string::npos) << "the redirect's own body";

  server_->ClearRequests();
  EXPECT_EQ(Get(server_->Url("/loop")), 0u);
  // The server sees the first request plus one per followed redirect, so the redirect past the
  // limit is never requested.
  EXPECT_EQ(server_->RequestCount(), static_cast<std::size_t>(kMaxRedirects) + 1);
}

TEST_F(InternetTest, CookiesLiveInTheirSessionUnlessSwitchedOff) {
  Response setter = ts::OkResponse("set");
  setter.headers.push_back({"Set-Cookie", "a=1; Path=/"});
  server_->Serve("/set", setter);
  Response other = ts::OkResponse("set");
  other.headers.push_back({"Set-Cookie", "b=2; Path=/"});
  server_->Serve("/set-other", other);
  server_->Serve("/echo", ts::OkResponse("echo"));
  // Returns the Cookie header of the server's last request, or a marker when there is none. The
  // handle is left to close with its session.
  auto cookieSent = [&](Handle session, std::uint32_t flags) {
    const std::string headers;
    const Handle handle = OpenUrl(session, server_->Url("/echo"), headers.data(), 0, flags);
    EXPECT_NE(handle, 0u);
    const auto request = server_->LastRequest();
    return request ? request->FindHeader("Cookie").value_or("(none)") : "(no request)";
  };

  ASSERT_NE(Get(server_->Url("/set")), 0u);
  EXPECT_EQ(cookieSent(session_, kFlagReload), "a=1");
  // The stored cookie is still there but is not sent when cookies are switched off.
  EXPECT_EQ(cookieSent(session_, kFlagReload | kFlagNoCookies), "(none)");
  // The b=2 cookie received with cookies switched off must not be stored, so the next request
  // still carries only a=1.
  ASSERT_NE(Get(server_->Url("/set-other"), "", kFlagReload | kFlagNoCookies), 0u);
  EXPECT_EQ(cookieSent(session_, kFlagReload), "a=1") << "a cookie-less request stores nothing";

  // A new session starts with an empty cookie store, so it does not see a=1.
  const Handle fresh = Open("Other", kOpenTypeDirect, "", "", 0);
  ASSERT_NE(fresh, 0u);
  EXPECT_EQ(cookieSent(fresh, kFlagReload), "(none)");
  EXPECT_TRUE(CloseHandle(fresh));
}

TEST_F(InternetTest, RawHeadersComeInCrlfFormAndMustFit) {
  // The response uses bare LF line ends; the expected raw headers have them turned into CRLF.
  server_->Serve("/lf", ts::RawResponse("HTTP/1.1 200 OK\nX-A: 1\nContent-Length: 2\n\nok"));
  const Handle handle = Get(server_->Url("/lf"));
  ASSERT_NE(handle, 0u);
  const std::string expected = "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n\r\n";
  EXPECT_EQ(RawHeaders(handle), expected);

  // Filled with '#' so that any write into the buffer shows.
  std::vector<char> buffer(expected.size() + 1, '#');
  std::uint32_t length = static_cast<std::uint32_t>(expected.size());  // one short: no room for the zero
  EXPECT_FALSE(HttpQueryRawHeaders(handle, buffer.data(), &length));
  // On failure the length reports the size needed, terminator included.
  EXPECT_EQ(length, expected.size() + 1) << "the size needed";
  EXPECT_EQ(buffer[0], '#') << "nothing written";
  length = static_cast<std::uint32_t>(buffer.size());
  ASSERT_TRUE(HttpQueryRawHeaders(handle, buffer.data(), &length));
  // On success the length counts the headers without the terminator.
  EXPECT_EQ(length, expected.size());
  // Building the string from the pointer stops at the first zero, so equality proves that the
  // terminator sits right after the headers.
  EXPECT_EQ(std::string(buffer.data()), expected) << "zero-terminated";
  EXPECT_EQ(ReadAll(handle).body, "ok");
}

TEST_F(InternetTest, ContentLengthIsANumberOnlyWhenAnnounced) {
  server_->Serve("/known", ts::OkResponse(std::string(1234, 'k')));
  server_->Serve("/chunked", ts::Chunked("abc"));
  // 5368709120 is above the 32-bit maximum of 4294967295, so only the 64-bit query can report it.
  server_->Serve("/huge", ts::RawResponse("HTTP/1.1 200 OK\r\nContent-Length: 5368709120\r\n\r\nab"));
  struct Case {
    const char* path;
    std::optional<std::uint32_t> length32;
    std::optional<std::uint64_t> length64;
  };
  for (const Case& c : {Case{"/known", 1234, 1234}, Case{"/chunked", std::nullopt, std::nullopt},
                        Case{"/huge", std::nullopt, 5368709120ull}}) {
    SCOPED_TRACE(c.path);
    const Handle handle = Get(server_->Url(c.path));
    ASSERT_NE(handle, 0u);
    // Preset so that the check below would catch a wrong value; it is only compared when a length
    // is expected.
    std::uint32_t length = 77;
    EXPECT_EQ(HttpQueryContentLength(handle, &length), c.length32.has_value());
    if (c.length32) {
      EXPECT_EQ(length, *c.length32);
    }
    // The 64-bit query returns an empty optional when no length is announced, as with chunked
    // framing.
    EXPECT_EQ(HttpAnnouncedLength(handle), c.length64);
    EXPECT_TRUE(CloseHandle(handle));
  }
}

TEST_F(InternetTest, ALargeBodyReadSlowlyIsHeldOnlyInABoundedBuffer) {
  // An 8 MiB body must pass through at most 256 KiB of buffering, which is 1/32 of the body.
  constexpr std::uint64_t kBodyBytes = 8 * 1024 * 1024;
  constexpr std::size_t kBound = 256 * 1024;
  server_->Serve("/big", ts::StreamedPattern(kBodyBytes, 3));
  const Handle handle = Get(server_->Url("/big"));
  ASSERT_NE(handle, 0u);
  std::vector<char> buffer(10240);
  std::vector<char> expected(buffer.size());
  std::uint64_t offset = 0;
  // The step cap keeps the loop finite. Full 10,240-byte reads need 820 steps for 8,388,608 bytes.
  for (int step = 0; step < 100'000; ++step) {
    // Five 40 ms pauses, 200 ms in all, let the server run ahead, so an unbounded buffer would
    // grow here.
    if (step < 5) std::this_thread::sleep_for(std::chrono::milliseconds(40));  // the server runs ahead
    std::uint32_t count = 0;
    ASSERT_TRUE(ReadFile(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &count));
    if (count == 0) break;
    // The expected bytes are computed for this offset, so each piece is checked on its own.
    ts::FillPattern(3, offset, expected.data(), count);
    ASSERT_EQ(std::string(buffer.data(), count), std::string(expected.data(), count)) << "at " << offset;
    offset += count;
    // The bound is checked after every read, not only at the end.
    ASSERT_LE(PeakBufferedBytesForTesting(handle), kBound);
  }
  EXPECT_EQ(offset, kBodyBytes);
  // A peak above zero shows that buffering was measured at all.
  EXPECT_GT(PeakBufferedBytesForTesting(handle), 0u);
}

TEST_F(InternetTest, TransfersThatBreakOrStallFail) {
  const std::string body(50'000, 'b');
  // A one-second stall limit is well below the six-second pauses served below.
  SetTimeoutsForTesting({.connectMs = 2000, .stallMs = 1000});
  struct Case {
    const char* path;
    Response response;
    std::size_t bytesBeforeFailure;
  };
  const std::vector<Case> cases = {
      {"/cut", ts::CutMidBody(body, 20'000), 20'000},
      {"/reset", ts::CutMidBody(body, 20'000, ts::CutMode::kReset), 20'000},
      {"/stall", ts::Stalling(body, std::chrono::milliseconds(6000), 100), 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server_->Serve(c.path, c.response);
    const auto started = std::chrono::steady_clock::now();
    const Handle handle = Get(server_->Url(c.path));
    ASSERT_NE(handle, 0u);
    const ReadResult read = ReadAll(handle);
    EXPECT_FALSE(read.ok);
    // The exact count is required only when the response's cut mode is kClose; otherwise the read
    // may stop earlier.
    if (c.response.cutMode == ts::CutMode::kClose) {
      EXPECT_EQ(read.body.size(), c.bytesBeforeFailure);
    }
    EXPECT_LE(read.body.size(), c.bytesBeforeFailure);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(CloseHandle(handle));
  }
  Response late = ts::OkResponse("late");
  // The headers would come after six seconds, so the open must give up within the five-second
  // bound.
  late.delayBeforeHeaders = std::chrono::milliseconds(6000);
  server_->Serve("/late", late);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(server_->Url("/late")), 0u) << "a response whose headers never come";
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  ts::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  // Connecting to a port with nothing listening makes the open fail.
  EXPECT_EQ(Get(closed.Url("/")), 0u);
}

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(proxy_.Started());
    ASSERT_TRUE(origin_.Started());
    // Every request the proxy handles gets "proxied", so the body shows which route a fetch took.
    proxy_.SetProxyHandler([](const ts::RecordedRequest&) { return ts::OkResponse("proxied"); });
    origin_.Serve("/p", ts::OkResponse("direct"));
  }

  // The body of the origin's /p fetched through a session of this kind.
  std::string Fetch(std::uint32_t accessType, const std::string& proxyList) {
    const Handle session = Open("ProxyTest", accessType, proxyList, "", 0);
    // Markers instead of assertions let the caller's EXPECT_EQ report what went wrong.
    if (session == 0) return "(no session)";
    const Handle handle = OpenUrl(session, origin_.Url("/p"), "", 0, kFlagReload);
    const std::string body = handle == 0 ? "(open failed)" : ReadAll(handle).body;
    // Closing the session also closes the request handle opened under it.
    EXPECT_TRUE(CloseHandle(session));
    return body;
  }

  // The servers are built before the ScopedEnv members, which clear any proxy variables that could
  // route fetches. Every test sets http_proxy itself.
  TestServer proxy_{ProxyOptions()};
  TestServer origin_;
  ScopedEnv noProxy_{"no_proxy", nullptr};
  ScopedEnv noProxyUpper_{"NO_PROXY", nullptr};
  ScopedEnv allProxy_{"all_proxy", nullptr};
  ScopedEnv allProxyUpper_{"ALL_PROXY", nullptr};
  ScopedEnv httpsProxy_{"https_proxy", nullptr};
  ScopedEnv httpsProxyUpper_{"HTTPS_PROXY", nullptr};
};

TEST_F(ProxyTest, AGivenListServesTheSchemesItNames) {
  const std::string at = proxy_.HostPort();
  ScopedEnv env("http_proxy", nullptr);
  struct Case {
    std::string list;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"http=" + at, "proxied"},
      {at, "proxied"},
      {"https=" + at, "direct"},
      {"ftp=127.0.0.1:1 http=" + at, "proxied"},
      {"127.0.0.1:1;http=" + at, "proxied"},  // the scheme's own entry wins over a bare one
      {"", "direct"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fetch(kOpenTypeProxy, c.list), c.expected) << c.list;
}

TEST_F(ProxyTest, EnvironmentCountsOnlyForPreconfiguredSessions) {
  std::uint32_t flags = 99;
  {
    ScopedEnv env("http_proxy", nullptr);
    // With http_proxy unset, the connected state reports no proxy.
    ASSERT_TRUE(GetConnectedState(&flags));
    EXPECT_EQ(flags & kConnectionProxy, 0u);
    EXPECT_EQ(Fetch(kOpenTypePreconfig, ""), "direct");
  }
  ScopedEnv env("http_proxy", ("http://" + proxy_.HostPort()).c_str());
  ASSERT_TRUE(GetConnectedState(&flags));
  // Setting http_proxy alone sets the proxy bit.
  EXPECT_EQ(flags & kConnectionProxy, kConnectionProxy);
  EXPECT_EQ(Fetch(kOpenTypePreconfig, ""), "proxied");
  EXPECT_EQ(Fetch(kOpenTypePreconfigNoAutoproxy, ""), "proxied");
  EXPECT_EQ(Fetch(kOpenTypeDirect, ""), "direct") << "a direct session ignores the environment";
}

TEST(InternetHttpsTest, CertificatesAreVerifiedAgainstTheTrustedCas) {
  const auto certificates = ts::TestCertificates::Shared();
  ASSERT_TRUE(certificates->Ok());
  struct Case {
    ts::TlsIdentity identity;
    bool trustTestCa;
    bool opens;
  };
  const std::vector<Case> cases = {
      {ts::TlsIdentity::kTrusted, true, true},    {ts::TlsIdentity::kTrusted, false, false},
      {ts::TlsIdentity::kUnknownCa, true, false}, {ts::TlsIdentity::kOtherHost, true, false},
      {ts::TlsIdentity::kExpired, true, false},
  };
  for (const Case& c : cases) {
    // Combines the identity and the trust flag into one number that differs per case.
    SCOPED_TRACE(static_cast<int>(c.identity) * 2 + (c.trustTestCa ? 1 : 0));
    TestServer server(TlsOptions(c.identity));
    ASSERT_TRUE(server.Started());
    server.Serve("/s", ts::OkResponse("secret"));
    // Set before Open for each case; an empty path leaves the test CA untrusted, which makes the
    // first kTrusted case with trust off fail.
    SetExtraCaFileForTesting(c.trustTestCa ? certificates->CaPemPath() : "");
    const Handle session = Open("TlsTest", kOpenTypeDirect, "", "", 0);
    ASSERT_NE(session, 0u);
    const Handle handle = OpenUrl(session, server.Url("/s"), "", 0, kFlagReload);
    EXPECT_EQ(handle != 0, c.opens);
    if (handle != 0) {
      EXPECT_EQ(ReadAll(handle).body, "secret");
    }
    EXPECT_TRUE(CloseHandle(session));
  }
  // This test has no fixture TearDown, so it resets the CA file itself.
  SetExtraCaFileForTesting("");
}

TEST_F(InternetTest, ATransferBelowTheLowSpeedFails) {
  // One byte every 100 ms never stalls, but stays far below 1 KiB/s.
  SetTimeoutsForTesting({.connectMs = 2000, .stallMs = 2000, .lowSpeedSeconds = 1});
  // At one byte per 100 ms, the 200 bytes would take 20 seconds at 10 bytes a second.
  server_->Serve("/trickle", ts::Slow(std::string(200, 't'), 1, std::chrono::milliseconds(100)));
  // 3000-byte pieces every 100 ms move 30,000 bytes in about a second.
  server_->Serve("/steady", ts::Slow(std::string(30'000, 's'), 3000, std::chrono::milliseconds(100)));

  const auto started = std::chrono::steady_clock::now();
  const Handle trickle = Get(server_->Url("/trickle"));
  ASSERT_NE(trickle, 0u);
  const ReadResult slow = ReadAll(trickle);
  EXPECT_FALSE(slow.ok);
  EXPECT_LT(slow.body.size(), 200u);
  // The trickle must fail well before its 20 seconds run out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));

  const Handle steady = Get(server_->Url("/steady"));
  ASSERT_NE(steady, 0u);
  const ReadResult fast = ReadAll(steady);
  EXPECT_TRUE(fast.ok) << "30 KiB/s over 1 s is above the limit";
  EXPECT_EQ(fast.body.size(), 30'000u);
}

// Every transfer fails soon after the interrupt: one waiting for a stalled body, one waiting for
// headers, and new ones, until the interrupt is cleared.
TEST_F(InternetTest, AnInterruptEndsEveryTransferSoon) {
  server_->Serve("/stall", ts::Stalling(std::string(10'000, 'x'), std::chrono::milliseconds(8000), 100));
  Response late = ts::OkResponse("late");
  late.delayBeforeHeaders = std::chrono::milliseconds(8000);
  server_->Serve("/late", late);
  server_->Serve("/ok", ts::OkResponse("ok"));

  const Handle stalled = Get(server_->Url("/stall"));
  ASSERT_NE(stalled, 0u);
  using Clock = std::chrono::steady_clock;
  Clock::time_point stalledFailed;
  Clock::time_point lateFailed;
  // Set by the reader before it blocks, so the main thread knows the read has begun.
  std::atomic<bool> reading{false};
  // The time points are written by the threads and read only after the joins, which order those
  // accesses.
  std::thread reader([&] {
    reading = true;
    EXPECT_FALSE(ReadAll(stalled).ok);
    stalledFailed = Clock::now();
  });
  std::thread opener([&] {
    EXPECT_EQ(Get(server_->Url("/late")), 0u);
    lateFailed = Clock::now();
  });
  // Both transfers are under way: the reader has begun and the server holds the late request.
  const Clock::time_point waitLimit = Clock::now() + std::chrono::seconds(10);
  // Waits, for up to ten seconds, until the reader has begun and the server holds both the stalled
  // and the late request.
  while (!(reading && server_->RequestCount() == 2) && Clock::now() < waitLimit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(server_->RequestCount(), 2u) << "the late request never reached the server";
  const Clock::time_point interrupted = Clock::now();
  InterruptTransfers();
  reader.join();
  opener.join();
  // The limit is 250 ms; the margin is for a loaded machine under the sanitizers.
  EXPECT_LT(stalledFailed - interrupted, std::chrono::milliseconds(1000));
  EXPECT_LT(lateFailed - interrupted, std::chrono::milliseconds(1000));
  // The interrupt stays in force after the transfers end.
  EXPECT_TRUE(TransfersInterrupted());
  // While the interrupt is set, new transfers fail as well.
  EXPECT_EQ(Get(server_->Url("/ok")), 0u) << "a transfer begun after the interrupt";

  ClearTransferInterrupt();
  const Handle again = Get(server_->Url("/ok"));
  ASSERT_NE(again, 0u);
  EXPECT_EQ(ReadAll(again).body, "ok");
  // Only the stalled handle is closed here; the handle from the second fetch closes with the
  // session.
  EXPECT_TRUE(CloseHandle(stalled));
}

TEST_F(InternetTest, HandlesCloseOnceAndAClosedHandleReadsNothing) {
  server_->Serve("/c", ts::OkResponse("c"));
  const Handle connection = Connect(session_, "127.0.0.1", server_->Port(), "", "", kServiceHttp, 0);
  ASSERT_NE(connection, 0u);
  const Handle request = HttpOpenRequest(connection, "GET", "/c", "HTTP/1.1", 0);
  ASSERT_NE(request, 0u);
  std::uint32_t count = 5;
  char byte = 0;
  // Before a send, a read fails and sets the count to zero, and the status is zero.
  EXPECT_FALSE(ReadFile(request, &byte, 1, &count)) << "nothing sent yet";
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(HttpStatusCode(request), 0);
  EXPECT_TRUE(CloseHandle(connection));
  // The request closed along with its connection, so a second close reports failure.
  EXPECT_FALSE(CloseHandle(request)) << "closed with its connection";
  EXPECT_FALSE(HttpSendRequest(request, "", 0, nullptr, 0));
  // Zero is never a valid handle for closing or connecting.
  EXPECT_FALSE(CloseHandle(0));
  EXPECT_EQ(Connect(0, "127.0.0.1", 80, "", "", kServiceHttp, 0), 0u);
  // Access type 2 is not one of the known access types, so Open fails.
  EXPECT_EQ(Open("x", 2, "", "", 0), 0u) << "an unknown access type";
}

// The host goes into the request's URL as it is: these would name another host, a user or a path.
TEST_F(InternetTest, ConnectRefusesHostsThatCannotStandInAUrl) {
  // Each host carries a character that, placed into a URL, would change the host, add a user, or
  // start a path, query or fragment, or it is empty or splits a line.
  for (const char* host :
       {"", "a b", "user@127.0.0.1", "127.0.0.1/x", "127.0.0.1?x", "127.0.0.1#x", "a\r\nb"}) {
    EXPECT_EQ(Connect(session_, host, server_->Port(), "", "", kServiceHttp, 0), 0u) << host;
  }
}

}  // namespace
}  // namespace velbrook::inet
