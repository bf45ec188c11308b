/*
 * Exercises the response builders end to end. Each test starts a TestServer on loopback, registers
 * fixed responses or handlers, fetches them with RawClient and checks the raw bytes: the status
 * line, headers and body framing, and for the paced builders also the elapsed time. ParseRange is
 * checked directly against a table of header values. The encoders are checked by decoding their
 * output with the external gzip and python3 programs. Fetch asks for Connection: close so that
 * Read ends at the server's close; tests that send without it use responses that close on their
 * own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/encoding.h"
#include "tests/support/raw_client.h"
#include "tests/support/test_server.h"

namespace velbrook::test_support {
namespace {

using std::chrono::milliseconds;
using Ms = milliseconds;

// Sends one request that closes the connection and gives the whole answer.
std::string Fetch(const TestServer& server, const std::string& target, const std::string& extraLines = "",
                  const std::string& method = "GET") {
  RawClient client(server.Port());
  // Each header in extraLines must end with CRLF; the blank line that ends the request head is
  // added here.
  EXPECT_TRUE(
      client.Send(method + " " + target + " HTTP/1.1\r\nConnection: close\r\n" + extraLines + "\r\n"));
  return client.Read();
}

// Takes everything after the first CRLF CRLF, so a chunked answer keeps its chunk-size lines and
// terminator as sent.
std::string BodyOf(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

// Worked cases: "bytes=2-400" clamps the last byte to length-1 = 9, and "bytes=-30" asks for more
// tail than exists, so it gives the whole 0-9. A start equal to the length (10 of 10, or 0 of an
// empty body) parses but is unsatisfiable.
TEST(ParseRange, Forms) {
  struct Case {
    const char* value;
    std::uint64_t length;
    std::optional<ByteRange> expected;
  };
  const Case cases[] = {
      {"bytes=5-", 10, ByteRange{5, 9, false}},
      {" bytes=0-", 10, ByteRange{0, 9, false}},
      {"bytes=2-4", 10, ByteRange{2, 4, false}},
      {"bytes=2-400", 10, ByteRange{2, 9, false}},
      {"bytes=-3", 10, ByteRange{7, 9, false}},
      {"bytes=-30", 10, ByteRange{0, 9, false}},
      {"BYTES=1-", 10, ByteRange{1, 9, false}},
      {"bytes=10-", 10, ByteRange{10, 10, true}},
      {"bytes=0-", 0, ByteRange{0, 0, true}},
      {"bytes=4-2", 10, std::nullopt},
      {"bytes=1-2,4-5", 10, std::nullopt},
      {"bytes=x-", 10, std::nullopt},
      {"bytes=-", 10, std::nullopt},
      {"items=1-", 10, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ByteRange> got = ParseRange(c.value, c.length);
    // ASSERT stops at the first disagreement, because c.expected is dereferenced below only when
    // both sides hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.value;
    if (got) {
      EXPECT_EQ(got->unsatisfiable, c.expected->unsatisfiable) << c.value;
      // An unsatisfiable range carries no meaningful bounds, so only its flag is compared.
      if (!got->unsatisfiable) {
        EXPECT_EQ(got->first, c.expected->first) << c.value;
        EXPECT_EQ(got->last, c.expected->last) << c.value;
      }
    }
  }
}

TEST(RangeAware, AnswersTailWholeOrUnsatisfiable) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Handle("/s", [](const RecordedRequest& r) { return RangeAware(r, std::string("0123456789")); });
  server.Handle("/p", [](const RecordedRequest& r) { return RangeAware(r, PatternBody(1000, 4)); });

  // "Range:bytes=6-" has no blank after the colon. Over the 10-byte body it gives bytes 6 to 9, so
  // the expected answer is Content-Range 6-9/10 and Content-Length 4.
  const std::string tail = Fetch(server, "/s", "Range:bytes=6-\r\n");
  EXPECT_EQ(tail.substr(0, tail.find("\r\n")), "HTTP/1.1 206 Partial Content");
  EXPECT_NE(tail.find("\r\nContent-Range: bytes 6-9/10\r\n"), std::string::npos);
  EXPECT_NE(tail.find("\r\nContent-Length: 4\r\n"), std::string::npos);
  EXPECT_EQ(BodyOf(tail), "6789");

  EXPECT_EQ(BodyOf(Fetch(server, "/s")), "0123456789");
  const std::string beyond = Fetch(server, "/s", "Range: bytes=10-\r\n");
  EXPECT_EQ(beyond.substr(0, 12), "HTTP/1.1 416");
  EXPECT_NE(beyond.find("\r\nContent-Range: bytes */10\r\n"), std::string::npos);
  EXPECT_EQ(BodyOf(Fetch(server, "/p", "Range: bytes=990-\r\n")), PatternBytes(1000, 4).substr(990));
}

TEST(Framing, ChunkedCloseDelimitedAndHead) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/chunked", Chunked("abcdefghij", 4));
  server.Serve("/open", CloseDelimited("until the end"));
  server.Serve("/len", OkResponse("12345"));

  // Ten bytes in chunks of 4 give chunks of 4, 4 and 2 bytes, each with a hex size line, then the
  // zero-size chunk and the empty trailer.
  EXPECT_EQ(BodyOf(Fetch(server, "/chunked")), "4\r\nabcd\r\n4\r\nefgh\r\n2\r\nij\r\n0\r\n\r\n");
  RawClient open(server.Port());
  // This request has no Connection: close, so the close that ends Read comes from the
  // close-delimited framing itself.
  ASSERT_TRUE(open.Send("GET /open HTTP/1.1\r\n\r\n"));
  const std::string answer = open.Read();
  EXPECT_TRUE(open.closed());
  EXPECT_EQ(answer.find("Content-Length"), std::string::npos);
  EXPECT_EQ(BodyOf(answer), "until the end");
  // HEAD keeps the announced length and sends no body.
  const std::string head = Fetch(server, "/len", "", "HEAD");
  EXPECT_NE(head.find("\r\nContent-Length: 5\r\n"), std::string::npos);
  EXPECT_EQ(BodyOf(head), "");
}

// A 100000-byte body is announced in full, but only its first 70000 bytes arrive. The loop runs
// both cut modes, and reset() tells an abortive reset apart from an orderly close.
TEST(Faults, CutMidBodyClosesOrResetsAfterTheSentBytes) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  const std::string body = PatternBytes(100000, 1);
  server.Serve("/cut", CutMidBody(body, 70000));
  server.Serve("/reset", CutMidBody(body, 70000, CutMode::kReset));
  for (const bool reset : {false, true}) {
    RawClient client(server.Port());
    ASSERT_TRUE(client.Send(reset ? "GET /reset HTTP/1.1\r\n\r\n" : "GET /cut HTTP/1.1\r\n\r\n"));
    const std::string answer = client.Read();
    EXPECT_TRUE(client.closed());
    EXPECT_EQ(client.reset(), reset);
    EXPECT_NE(answer.find("\r\nContent-Length: 100000\r\n"), std::string::npos);
    EXPECT_EQ(BodyOf(answer), body.substr(0, 70000)) << "reset " << reset;
  }
}

// With afterBytes 3, the headers and "nev" go out at once. The 300 ms read sees them while the
// connection is still open, the next read sees only the close, and the elapsed time is checked
// against 550 ms of the 600 ms stall.
TEST(Faults, StallSendsHeadersThenNothingThenCloses) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/stall", Stalling("never sent", Ms(600), 3));
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send("GET /stall HTTP/1.1\r\n\r\n"));
  const auto start = std::chrono::steady_clock::now();
  const std::string early = client.Read(Ms(300));
  EXPECT_FALSE(client.closed());
  EXPECT_EQ(BodyOf(early), "nev");
  EXPECT_EQ(client.Read(Ms(2000)), "");
  EXPECT_TRUE(client.closed());
  EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(550));
}

// Three 2-byte pieces with 100 ms before each piece but the first give two delays, 200 ms, checked
// against 190.
TEST(Faults, SlowBodyArrivesInPiecesOverTime) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  server.Serve("/slow", Slow("abcdef", 2, Ms(100)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BodyOf(Fetch(server, "/slow")), "abcdef");
  EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(190));
}

// The body trickles a piece per question for as long as the answer is yes, then comes whole.
TEST(Faults, TrickledBodyGoesOnWhileAskedThenArrivesWhole) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  const auto asked = std::make_shared<std::atomic<int>>(0);
  // Ten bytes in 2-byte pieces make five pieces. The predicate answers yes only on its first two
  // calls. The counter is shared and atomic because the predicate runs on the connection's thread.
  server.Serve("/held", TrickledWhile(PatternBody(10, 3), 2, Ms(50), [asked] { return ++*asked <= 2; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(BodyOf(Fetch(server, "/held")), PatternBytes(10, 3));
  // Two yes answers mean two 50 ms delays, 100 ms in all, checked against 95.
  EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(95));
  EXPECT_EQ(asked->load(), 5);  // before each of the five pieces
}

// A file in the temp folder that holds `data` and is removed with the object.
class TempFile {
 public:
  // mkstemp rewrites the trailing XXXXXX of path_ in place, so the pattern is built first and
  // passed through data(). If mkstemp fails, nothing is written and Path() names a file that does
  // not exist.
  explicit TempFile(const std::string& data)
      : path_((std::filesystem::temp_directory_path() / "velbrook-encoded-XXXXXX").string()) {
    const int fd = ::mkstemp(path_.data());
    if (fd >= 0) {
      (void)::close(fd);  // reopened by name just below
      // The temporary ofstream is flushed and closed at the end of this statement, so the file is
      // complete before any command reads it.
      std::ofstream(path_, std::ios::binary) << data;
    }
  }
  ~TempFile() { (void)std::remove(path_.c_str()); }  // a left-over temp file harms nothing
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Collects the command's standard output until end of file. A failed popen leaves pipe null and
// yields an empty string.
std::string RunCommand(const std::string& command) {
  std::string out;
  // pclose runs when pipe leaves scope and waits for the child to exit.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  char buffer[65536];
  std::size_t got = 0;
  while (pipe && (got = std::fread(buffer, 1, sizeof(buffer), pipe.get())) > 0) {
    out.append(buffer, got);
  }
  return out;
}

// Decodes with programs outside this code base, so that an encoder fault cannot hide itself: gzip
// for the gzip members, one run of Python's zlib for the zlib and raw deflate streams.
TEST(Encoding, GzipZlibAndRawDeflateStreamsDecodeElsewhere) {
  std::vector<std::unique_ptr<TempFile>> files;
  // The script takes file and window-bits pairs from its arguments in order (15 for a zlib stream,
  // -15 for raw deflate) and writes each decompressed stream to stdout, back to back.
  std::string python =
      "python3 -c \"import sys,zlib;[sys.stdout.buffer.write(zlib.decompress(open(f,'rb').read(),int(w)))"
      " for f,w in zip(sys.argv[1::2],sys.argv[2::2])]\"";
  std::string expected;
  // The sizes cover an empty body, a tiny one, 65535 (the most one stored deflate block can hold)
  // and 200001, which needs several blocks.
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{65535}, std::size_t{200001}}) {
    const std::string data = PatternBytes(size, 9);
    const TempFile gzip(GzipEncode(data));
    EXPECT_EQ(RunCommand("gzip -dc < " + gzip.Path()), data) << size;
    // The files stay in the vector so they still exist for the single python run after the loop.
    files.push_back(std::make_unique<TempFile>(DeflateEncode(data)));
    python += " " + files.back()->Path() + " 15";
    files.push_back(std::make_unique<TempFile>(RawDeflateEncode(data)));
    python += " " + files.back()->Path() + " -15";
    // Each size adds its data twice, once for the zlib file and once for the raw file, in the same
    // order as the script's arguments.
    expected += data + data;
  }
  // Compared as a bool, so a mismatch is reported without printing both multi-megabyte strings.
  EXPECT_TRUE(RunCommand(python) == expected);
}

TEST(Streaming, LargePatternBodyArrivesWhole) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  // 24 << 20 is 25165824, the Content-Length checked below.
  constexpr std::uint64_t kLength = 24u << 20;
  server.Serve("/big", StreamedPattern(kLength, 7));
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send("GET /big HTTP/1.1\r\nConnection: close\r\n\r\n"));
  const std::string answer = client.Read();
  EXPECT_NE(answer.find("\r\nContent-Length: 25165824\r\n"), std::string::npos);
  EXPECT_TRUE(BodyOf(answer) == PatternBytes(kLength, 7));
}

TEST(Builders, RedirectAndRawResponse) {
  TestServer server;
  ASSERT_TRUE(server.Started());
  // A path that redirects to itself. Fetch does not follow redirects, so only the first 302 is
  // seen.
  server.AddRedirect("/loop", server.Url("/loop"));
  // A lower-case set-cookie and a second Set-Cookie header, sent byte for byte with no length
  // header. The server's close marks the end of the body "x".
  server.Serve("/raw", RawResponse("HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\nx"));
  const std::string loop = Fetch(server, "/loop");
  EXPECT_EQ(loop.substr(0, loop.find("\r\n")), "HTTP/1.1 302 Found");
  EXPECT_NE(loop.find("\r\nLocation: " + server.Url("/loop") + "\r\n"), std::string::npos);
  RawClient client(server.Port());
  ASSERT_TRUE(client.Send("GET /raw HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(client.Read(), "HTTP/1.1 200 OK\r\nset-cookie: a=1; path=/\r\nSet-Cookie: b=2\r\n\r\nx");
  EXPECT_TRUE(client.closed());
}

}  // namespace
}  // namespace velbrook::test_support
