// Bodies read decoded from gzip or deflate: whole only when their stream ends, and decoded only as far
// as they are read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/encoding.h"
#include "tests/support/test_server.h"
#include "tests/web/read_all.h"
#include "web/internet.h"

namespace velbrook::inet {
namespace {

namespace ts = test_support;
using ts::Framing;
using ts::Response;
using ts::TestServer;

constexpr std::uint32_t kDecoding = kFlagReload | kFlagDecodeContent;

// `bytes` as the body, with this Content-Encoding and framing.
Response Encoded(std::string bytes, const char* coding, Framing framing = Framing::kContentLength) {
  Response response = ts::OkResponse(std::move(bytes));
  response.headers.push_back({"Content-Encoding", coding});
  response.framing = framing;
  response.chunkBytes = 4000;
  return response;
}

class ContentCodingTest : public ::testing::Test {
 protected:
  static TestServer& Server() {
    static TestServer server;
    return server;
  }
  void SetUp() override {
    ASSERT_TRUE(Server().Started());
    session_ = Open("CodingTest/1.0", kOpenTypeDirect, "", "", 0);
    ASSERT_NE(session_, 0u);
  }
  void TearDown() override { EXPECT_TRUE(CloseHandle(session_)); }

  Handle Get(const std::string& path, std::uint32_t flags = kDecoding) {
    return OpenUrl(session_, Server().Url(path), "", 0, flags);
  }

  Handle session_ = 0;
};

// The framing may say that all of a body arrived while its stream stops early: a server that cut the
// file and sent the length of what it had, a chunked answer ended properly, a close after the cut.
// Only the decoder, which saw the gzip trailer or the final deflate block, can tell.
TEST_F(ContentCodingTest, AnEncodedBodyIsWholeOnlyWhenItsStreamEnds) {
  const std::string body = ts::PatternBytes(300'000, 5);
  const std::string gzip = ts::GzipEncode(body);
  const std::string zlib = ts::DeflateEncode(body);
  const std::string raw = ts::RawDeflateEncode(body);
  const std::string half = gzip.substr(0, gzip.size() / 2);
  struct Case {
    const char* path;
    Response response;
    bool whole;
    std::string expected;  // when whole
    std::uint32_t flags = kDecoding;
  };
  const std::vector<Case> cases = {
      {"/gzip", Encoded(gzip, "gzip"), true, body},
      {"/gzip/chunked", Encoded(gzip, "gzip", Framing::kChunked), true, body},
      {"/gzip/close", Encoded(gzip, "x-gzip", Framing::kCloseDelimited), true, body},
      {"/deflate", Encoded(zlib, "deflate"), true, body},
      {"/deflate/raw", Encoded(raw, "deflate", Framing::kChunked), true, body},
      {"/gzip/members", Encoded(ts::GzipEncode("one ") + ts::GzipEncode("two"), "gzip"), true, "one two"},
      {"/gzip/empty", Encoded("", "gzip"), true, ""},
      {"/identity", Encoded(body, "identity"), true, body},
      {"/gzip/cut/length", Encoded(half, "gzip"), false, ""},
      {"/gzip/cut/chunked", Encoded(half, "gzip", Framing::kChunked), false, ""},
      {"/gzip/cut/close", Encoded(half, "gzip", Framing::kCloseDelimited), false, ""},
      {"/gzip/no-trailer", Encoded(gzip.substr(0, gzip.size() - 8), "gzip"), false, ""},
      {"/gzip/garbage-after", Encoded(gzip + "garbage", "gzip"), false, ""},
      {"/deflate/cut", Encoded(zlib.substr(0, zlib.size() / 2), "deflate"), false, ""},
      {"/deflate/raw/cut", Encoded(raw.substr(0, raw.size() / 2), "deflate", Framing::kCloseDelimited), false,
       ""},
      {"/deflate/one-byte", Encoded(zlib.substr(0, 1), "deflate"), false, ""},
      {"/compress", Encoded(body, "compress"), false, ""},
      // Without decoding, the body is handed over as it came, cut or not.
      {"/gzip/cut/undecoded", Encoded(half, "gzip"), true, half, kFlagReload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Server().Serve(c.path, c.response);
    const Handle handle = Get(c.path, c.flags);
    ASSERT_NE(handle, 0u);
    const ReadResult read = ReadAll(handle, 10240);
    EXPECT_EQ(read.ok, c.whole);
    if (c.whole) {
      EXPECT_TRUE(read.body == c.expected) << read.body.size() << " bytes";
    }
    std::uint32_t count = 7;
    char byte = 0;
    EXPECT_EQ(ReadFile(handle, &byte, 1, &count), c.whole) << "the end stays what it was";
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(CloseHandle(handle));
  }
}

// The resident memory of this process.
std::size_t ResidentBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(file, "%lu %lu", &size, &resident);
  std::fclose(file);
  return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// A body that expands a thousandfold (a "gzip bomb") is decoded only as far as its reader reads: the
// unread body stays as it came, within the layer's bound, however far a piece of it would expand.
TEST_F(ContentCodingTest, ABodyThatExpandsFarIsDecodedOnlyAsFarAsItIsRead) {
  constexpr std::uint64_t kDecodedBytes = 256 * 1024 * 1024;
  constexpr std::size_t kMostGrowth = 16 * 1024 * 1024;
  const std::string bomb = ts::GzipOfZeros(kDecodedBytes);
  ASSERT_LT(bomb.size(), kDecodedBytes / 500);
  Server().Serve("/bomb", Encoded(bomb, "gzip"));
  const std::size_t before = ResidentBytes();
  ASSERT_GT(before, 0u);
  const Handle handle = Get("/bomb");
  ASSERT_NE(handle, 0u);
  std::vector<char> buffer(10240);
  std::uint64_t total = 0;
  std::size_t growth = 0;
  bool zeros = true;
  for (int step = 0; step < 1'000'000; ++step) {
    std::uint32_t count = 0;
    ASSERT_TRUE(ReadFile(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &count))
        << "at " << total;
    if (count == 0) break;
    zeros = zeros && std::all_of(buffer.begin(), buffer.begin() + count, [](char c) { return c == 0; });
    total += count;
    if (step % 64 == 0) growth = std::max(growth, ResidentBytes() - std::min(before, ResidentBytes()));
  }
  EXPECT_EQ(total, kDecodedBytes);
  EXPECT_TRUE(zeros);
  EXPECT_LT(growth, kMostGrowth);
  EXPECT_LE(PeakBufferedBytesForTesting(handle), bomb.size());
  EXPECT_TRUE(CloseHandle(handle));
}

}  // namespace
}  // namespace velbrook::inet
