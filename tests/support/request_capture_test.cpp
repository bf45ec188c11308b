/*
 * Tests of TestServer's request recording and routing, driven by RawClient sending hand-written
 * bytes. They check that a request head is kept byte for byte and parsed into method, path, query
 * and headers, and that a chunked body and a pipelined request share one connection. They also
 * check that Connection: close and HTTP/1.0 end the connection, and that Expect: 100-continue is
 * answered before the body is sent. Further cases check that a malformed head gets 400 and no
 * record, and that an exact path wins over a longer prefix, which wins over a shorter one and then
 * the fallback.
 */
#include <gtest/gtest.h>

#include "tests/support/raw_client.h"
#include "tests/support/test_server.h"

namespace velbrook::test_support {
namespace {

using std::chrono::milliseconds;

TEST(RequestCapture, KeepsHeadByteForByteAndParsesIt) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/a", OkResponse("one"));
  // Odd but legal spellings: no blank after a colon, a tab, a repeated name, lowercase names.
  const std::string head =
      "POST /a?x=1&y=two HTTP/1.1\r\n"
      "Host: 127.0.0.1\r\n"
      "Range:bytes=5-\r\n"
      "x-lower:\tvalue with  spaces \r\n"
      "Cookie: a=1\r\n"
      "cookie: b=2\r\n"
      "Content-Length: 5\r\n"
      "\r\n";
  RawClient client(server.Port());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Send(head + "hello"));
  // Waiting for the record avoids racing the server's connection thread.
  ASSERT_TRUE(server.WaitForRequests(1, milliseconds(3000)));

  const RecordedRequest request = *server.LastRequest();
  // raw holds the head through its blank line but not the body.
  EXPECT_EQ(request.raw, head);
  EXPECT_EQ(request.RequestLine(), "POST /a?x=1&y=two HTTP/1.1");
  EXPECT_EQ(request.RawHeaderLines(),
            head.substr(head.find("\r\n") + 2, head.size() - head.find("\r\n") - 4));
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Path(), "/a");
  EXPECT_EQ(request.Query(), "x=1&y=two");
  EXPECT_EQ(request.QueryParam("y"), "two");
  EXPECT_EQ(request.QueryParam("z"), std::nullopt);
  // The six are Host, Range, x-lower, Cookie, cookie and Content-Length, in the order sent.
  ASSERT_EQ(request.headers.size(), 6u);
  EXPECT_EQ(request.headers[1].name, "Range");
  EXPECT_EQ(request.headers[1].value, "bytes=5-");
  EXPECT_EQ(request.headers[2].name, "x-lower");
  // Blanks and tabs are trimmed at both ends, but the double space inside stays.
  EXPECT_EQ(request.headers[2].value, "value with  spaces");
  // The lookup ignores letter case and returns the first of the repeated names, while the count
  // sees both.
  EXPECT_EQ(request.FindHeader("COOKIE"), "a=1");
  EXPECT_EQ(request.HeaderCount("cookie"), 2u);
  EXPECT_EQ(request.body, "hello");
  EXPECT_FALSE(request.tls);
}

TEST(RequestCapture, ChunkedBodyAndPipelinedRequestsOnOneConnection) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/r", OkResponse("ok"));
  RawClient client(server.Port());
  // Chunk sizes are hex (4 and 6), the ";ext=1" extension and the trailer are skipped, and the
  // second request follows in the same write.
  ASSERT_TRUE(
      client.Send("PUT /r HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                  "4\r\nWiki\r\n6;ext=1\r\npedia \r\n0\r\nTrailer: x\r\n\r\n"
                  "GET /r HTTP/1.1\r\nHost: h\r\n\r\n"));
  ASSERT_TRUE(server.WaitForRequests(2, milliseconds(3000)));
  const std::vector<RecordedRequest> requests = server.Requests();
  EXPECT_TRUE(requests[0].chunkedBody);
  // "Wiki" plus "pedia " gives the 10 body bytes.
  EXPECT_EQ(requests[0].body, "Wikipedia ");
  // The second request's raw head starts right after the first's trailer section, so that section
  // was consumed whole.
  EXPECT_EQ(requests[1].raw, "GET /r HTTP/1.1\r\nHost: h\r\n\r\n");
  EXPECT_EQ(requests[1].body, "");
  EXPECT_EQ(requests[0].connectionId, requests[1].connectionId);
  EXPECT_EQ(server.ConnectionCount(), 1u);
  // Both answers arrive, each framed by its length, on the connection that stays open. The read ends
  // as soon as both have come, however long a loaded machine takes to send the second.
  const std::string answer =
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 2\r\n\r\nok";
  // The second argument ends the read as soon as that many bytes have arrived, rather than waiting
  // out the 5000 ms.
  EXPECT_EQ(client.Read(milliseconds(5000), 2 * answer.size()), answer + answer);
  EXPECT_EQ(client.Read(milliseconds(100)), "") << "nothing follows the two answers";
  EXPECT_FALSE(client.closed());
}

TEST(RequestCapture, ConnectionCloseAndHttp10EndTheConnection) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/c", OkResponse("x"));
  for (const char* request : {"GET /c HTTP/1.1\r\nConnection: close\r\n\r\n", "GET /c HTTP/1.0\r\n\r\n"}) {
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(request));
    const std::string answer = client.Read();
    EXPECT_TRUE(client.closed()) << request;
    // The server announces the close in its headers whichever way the client asked for it.
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
  }
}

TEST(RequestCapture, ExpectContinueGetsTheGoAheadBeforeTheBody) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send("POST /e HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n"));
  // The go-ahead comes before the client has sent any body byte.
  EXPECT_EQ(client.ReadThrough("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  ASSERT_TRUE(client.Send("abc"));
  ASSERT_TRUE(server.WaitForRequests(1, milliseconds(3000)));
  EXPECT_EQ(server.LastRequest()->body, "abc");
  // No route serves /e, so the fallback 404 page answers once the body is complete; both status
  // lines are 24 characters long.
  EXPECT_EQ(client.ReadThrough("</html>").substr(0, 24), "HTTP/1.1 404 Not Found\r\n");
}

TEST(RequestCapture, MalformedHeadGets400AndIsNotRecorded) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send("GET /x HTTP/1.1\r\nno colon here\r\n\r\n"));
  EXPECT_EQ(client.Read().substr(0, 24), "HTTP/1.1 400 Bad Request");
  EXPECT_TRUE(client.closed());
  // A rejected head leaves no record behind.
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(Routing, ExactPathThenLongestPrefixThenFallback) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/media", OkResponse("exact"));
  server.HandlePrefix("/media/", [](const RecordedRequest&) { return OkResponse("short"); });
  // The handler gets the whole recorded request, so its answer shows the full path and not the
  // part after the prefix.
  server.HandlePrefix("/media/big/", [](const RecordedRequest& r) { return OkResponse("long " + r.Path()); });
  struct Case {
    const char* target;
    const char* body;
  };
  const Case cases[] = {
      {"/media?id=3", "exact"},
      {"/media/a.mp3", "short"},
      {"/media/big/b.mp3", "long /media/big/b.mp3"},
      {"/other", "<html>"},
  };
  for (const Case& c : cases) {
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(std::string("GET ") + c.target + " HTTP/1.1\r\nConnection: close\r\n\r\n"));
    const std::string answer = client.Read();
    // The body is everything after the first blank line of the answer.
    const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    EXPECT_EQ(body.substr(0, std::string(c.body).size()), c.body) << c.target;
  }
}

}  // namespace
}  // namespace velbrook::test_support
