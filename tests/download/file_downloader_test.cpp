/*
 * Tests FileDownloader's HTTP download against a local test server through the HttpDownloadTest
 * fixture, whose Download helper records each progress call in calls_. The tests check a
 * byte-exact body and the exact request headers, and how a start position turns into a Range
 * request and an appended file. They also check the progress totals with and without a content
 * length, the result code of each kind of failure, and how elapsed time is computed from a tick
 * source that wraps. The remaining tests cover Stop called during a transfer and the decoding of
 * compressed bodies.
 */
#include "download/file_downloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "base/local_file.h"
#include "tests/download/http_download_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/encoding.h"
#include "tests/support/test_server.h"
#include "web/internet.h"

namespace velbrook {
namespace {

namespace ts = test_support;
using ts::Response;

// Upper bound on the bytes between two progress calls; the progress checks below hold every step
// to it.
constexpr std::size_t kReadBufferBytes = 10240;
// The header block that every request must contain, in this order and with nothing in between. The
// Range test appends its Range line to this text, so the downloader must send that line directly
// after this block.
constexpr char kRequestHeaderLines[] =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)\r\n";

using ts::ProgressCall;
using FileDownloaderTest = ts::HttpDownloadTest;

TEST_F(FileDownloaderTest, AMultiMebibyteBodyArrivesByteExactWithTheExactHeaders) {
  // Three mebibytes plus 17 bytes, so the last read is a partial buffer.
  constexpr std::uint64_t kBodyBytes = 3 * 1024 * 1024 + 17;
  Server().Serve("/big.mp3", ts::StreamedPattern(kBodyBytes, 5));
  FileDownloader downloader;
  const std::string url = Server().Url("/big.mp3");
  const std::string path = Path("big.mp3");
  ASSERT_EQ(Download(downloader, url, path), kDownloadOk);
  // EXPECT_TRUE on == is used instead of EXPECT_EQ so that a mismatch does not print both
  // multi-megabyte strings.
  EXPECT_TRUE(Contents(path) == ts::PatternBytes(kBodyBytes, 5)) << "the file differs from the body";
  EXPECT_EQ(downloader.Url(), url);
  EXPECT_EQ(downloader.LastStatusCode(), 200);
  // The announced length is the Content-Length that the server sent, equal to the body size.
  EXPECT_EQ(downloader.LastAnnouncedLength(), kBodyBytes);

  const auto request = Server().LastRequest();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "GET");
  // A substring search, so other headers such as Host may come before or after the block.
  EXPECT_NE(request->RawHeaderLines().find(kRequestHeaderLines), std::string::npos) << request->raw;
  // A download without a start position must not ask for a range.
  EXPECT_EQ(request->HeaderCount("Range"), 0u);
  EXPECT_EQ(request->HeaderCount("User-Agent"), 1u);
  EXPECT_EQ(request->HeaderCount("Accept-Encoding"), 1u);

  // Progress calls carry strictly increasing done counts, each step at most one read buffer. With
  // no start, received equals done. The last done equals the body size.
  std::uint64_t done = 0;
  for (const ProgressCall& call : calls_) {
    EXPECT_EQ(call.total, static_cast<std::int32_t>(kBodyBytes));
    EXPECT_GT(static_cast<std::uint64_t>(call.done), done) << "one call per non-empty chunk";
    EXPECT_LE(static_cast<std::uint64_t>(call.done) - done, kReadBufferBytes);
    EXPECT_EQ(call.received, call.done);
    EXPECT_GT(call.elapsed, 0);
    done = static_cast<std::uint64_t>(call.done);
  }
  EXPECT_EQ(done, kBodyBytes);
}

TEST_F(FileDownloaderTest, AStartPositionAsksForARangeAndAppends) {
  const std::string body = ts::PatternBytes(30'000, 9);
  // RangeAware answers each request according to its Range header, sending the body from the
  // requested offset.
  Server().Handle("/r", [body](const ts::RecordedRequest& request) { return ts::RangeAware(request, body); });
  struct Case {
    const char* name;
    std::optional<std::string> existing;
    std::optional<std::int32_t> start;
    std::string expectedFile;
  };
  // It is the presence of a start that selects appending and a Range header, not its value: start
  // 0 still keeps "old" in front. Start 5 keeps "12345" and appends body bytes 5 onward. Without a
  // start, the file is emptied first.
  const std::vector<Case> cases = {
      {"fresh download empties the file", "old contents", std::nullopt, body},
      {"start 0 appends to an existing file", "old", 0, "old" + body},
      {"start 5 appends what the server sends", "12345", 5, "12345" + body.substr(5)},
      {"start 7 creates a missing file", std::nullopt, 7, body.substr(7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("r.mp3");
    // The file is removed first, so that the "creates a missing file" case really starts without
    // one.
    std::filesystem::remove(path);
    if (c.existing) Write(path, *c.existing);
    FileDownloader downloader;
    ASSERT_EQ(Download(downloader, Server().Url("/r"), path, c.start), kDownloadOk);
    EXPECT_TRUE(Contents(path) == c.expectedFile);
    const auto request = Server().LastRequest();
    ASSERT_TRUE(request);
    // The expected Range line has no space after the colon and follows the fixed block directly.
    // It is empty when no start is given.
    const std::string range = c.start ? "Range:bytes=" + std::to_string(*c.start) + "-\r\n" : "";
    EXPECT_NE(request->RawHeaderLines().find(kRequestHeaderLines + range), std::string::npos) << request->raw;
    EXPECT_EQ(request->HeaderCount("Range"), c.start ? 1u : 0u);
    ASSERT_FALSE(calls_.empty());
    const std::int32_t start = c.start.value_or(0);
    // Worked example for start 5 and a 30000-byte body: length is 29995 and total is 30000. The
    // first done is 5 plus the first received. The last done is 30000, and the last received is
    // 29995.
    const auto length = static_cast<std::int32_t>(body.size()) - start;
    EXPECT_EQ(calls_.front().total, length + start) << "the content length plus the start";
    EXPECT_EQ(calls_.front().done, start + calls_.front().received);
    EXPECT_EQ(calls_.back().done, static_cast<std::int32_t>(body.size()));
    EXPECT_EQ(calls_.back().received, length);
  }
}

// A 206 reply with chunked framing carries no Content-Length, so every progress total is the start
// alone (100). Meanwhile done still climbs from 100 to 25100.
TEST_F(FileDownloaderTest, ProgressWithoutAContentLengthHasTheStartAsTotal) {
  const std::string body(25'000, 'c');
  ts::Response partial = ts::Chunked(body, 4000);
  partial.status = 206;
  partial.headers.push_back({"Content-Range", "bytes 100-25099/25100"});
  Server().Serve("/chunked-range", partial);
  FileDownloader downloader;
  ASSERT_EQ(Download(downloader, Server().Url("/chunked-range"), Path("c"), 100), kDownloadOk);
  ASSERT_FALSE(calls_.empty());
  for (const ProgressCall& call : calls_) EXPECT_EQ(call.total, 100);
  EXPECT_EQ(calls_.back().done, 25'100);
  EXPECT_EQ(downloader.LastAnnouncedLength(), std::nullopt);
  Server().Serve("/chunked", ts::Chunked(body, 4000));
  // DownloadHttp also works without a progress routine; ExpectNothingOpen is called directly
  // because the fixture helper is bypassed.
  ASSERT_EQ(downloader.DownloadHttp(Server().Url("/chunked"), Path("d")), kDownloadOk) << "no routine";
  ExpectNothingOpen();
  EXPECT_EQ(Contents(Path("d")), body);
}

// An empty body still empties the existing file, and with no data chunk there is no progress call.
TEST_F(FileDownloaderTest, AnEmptyBodyMakesNoProgressCall) {
  Server().Serve("/empty", ts::OkResponse(""));
  FileDownloader downloader;
  Write(Path("e"), "previous");
  ASSERT_EQ(Download(downloader, Server().Url("/empty"), Path("e")), kDownloadOk);
  EXPECT_EQ(Contents(Path("e")), "");
  EXPECT_TRUE(calls_.empty());
}

TEST_F(FileDownloaderTest, FailuresGiveTheirResultCodes) {
  // A short stall timeout, so that the stalling case fails well inside the four-second bound
  // checked below.
  inet::SetTimeoutsForTesting({.connectMs = 2000, .stallMs = 800});
  const std::string body(60'000, 'x');
  // "/cut" breaks the connection after 25000 bytes. "/stall" sends 12000 bytes and then pauses for
  // 5000 ms, longer than the 800 ms stall timeout.
  Server().Serve("/cut", ts::CutMidBody(body, 25'000));
  Server().Serve("/stall", ts::Stalling(body, std::chrono::milliseconds(5000), 12'000));
  Server().Serve("/ok", ts::OkResponse("fine"));
  // A redirect from HTTP to a file URL must be refused like a file URL given directly.
  Server().AddRedirect("/to-file", "file:///etc/hostname");
  // ClosedPort supplies a URL on which nothing accepts connections.
  ts::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  struct Case {
    std::string url;
    std::string target;
    std::int32_t result;
    std::optional<std::string> file;  // the target's contents afterwards; nullopt: absent
  };
  // Failures to open leave an existing target as it was and create no missing one. Output failures
  // come after the URL is opened. Read failures keep exactly what arrived before the break.
  const std::vector<Case> cases = {
      {closed.Url("/a.mp3"), "untouched", kDownloadOpenUrlFailed, "keep me"},
      {closed.Url("/a.mp3"), "absent", kDownloadOpenUrlFailed, std::nullopt},
      {Server().Url("/to-file"), "untouched", kDownloadOpenUrlFailed, "keep me"},
      {"file:///etc/hostname", "absent", kDownloadOpenUrlFailed, std::nullopt},
      {Server().Url("/ok"), "", kDownloadOutputFailed, std::nullopt},
      {Server().Url("/ok"), "no-such-dir/x", kDownloadOutputFailed, std::nullopt},
      {Server().Url("/cut"), "cut", kDownloadReadFailed, body.substr(0, 25'000)},
      {Server().Url("/stall"), "stall", kDownloadReadFailed, body.substr(0, 12'000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " -> " + c.target);
    // An empty target stays an empty path rather than the fixture folder, so that the output file
    // cannot be opened.
    const std::string path = c.target.empty() ? "" : Path(c.target);
    if (c.target == "untouched") Write(path, "keep me");
    // Taken before each download, so that the output-failure cases can show that a request was
    // sent first.
    const std::size_t requests = Server().RequestCount();
    FileDownloader downloader;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Download(downloader, c.url, path), c.result);
    // Every failure, the stall included, must end in under four seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    if (c.result == kDownloadOutputFailed) {
      EXPECT_GT(Server().RequestCount(), requests) << "the URL is opened first";
    }
    if (c.file) {
      EXPECT_TRUE(Contents(path) == *c.file);
    } else if (!path.empty()) {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
  }
}

// Each case advances the fake clock by `step` per read. Elapsed is the chunk tick minus the
// read-loop tick, and zero is reported as 10. For example, 0xFFFFFFC0 with step 0x20 gives a loop
// tick of 0xFFFFFFE0 and a chunk tick that wraps to 0. Unsigned subtraction still gives 0x20. The
// third case crosses the signed 32-bit boundary instead.
TEST_F(FileDownloaderTest, ElapsedIsTenForZeroAndSurvivesTheWrap) {
  Server().Serve("/t", ts::OkResponse("tick"));
  struct Case {
    std::uint32_t first;
    std::uint32_t step;
    std::int32_t elapsed;
  };
  // Ticks are read for the agent text, at the start of the read loop, then once per chunk.
  for (const Case& c : {Case{1000, 0, 10}, Case{0xFFFFFFC0u, 0x20, 0x20}, Case{0x7FFFFFF0u, 0x30, 0x30}}) {
    SCOPED_TRACE(c.first);
    // Shared so that the clock lambda, held by the downloader, advances one counter across every
    // call.
    auto now = std::make_shared<std::uint32_t>(c.first);
    FileDownloader downloader([now, step = c.step] {
      const std::uint32_t tick = *now;
      *now += step;
      return tick;
    });
    ASSERT_EQ(Download(downloader, Server().Url("/t"), Path("t")), kDownloadOk);
    // The four-byte body arrives in one chunk, so there is exactly one elapsed value to check.
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].elapsed, c.elapsed);
  }
}

// Stop called from the first progress call still lets the download finish with kDownloadOk. The
// rest is read and counted, but only the first chunk reaches the file.
TEST_F(FileDownloaderTest, StopInsideProgressKeepsReadingButWritesNoMore) {
  const std::string body = ts::PatternBytes(100'000, 2);
  Server().Serve("/s", ts::OkResponse(body));
  FileDownloader downloader;
  std::vector<std::int32_t> done;
  const std::int32_t result = downloader.DownloadHttp(
      Server().Url("/s"), Path("s"), [&](std::int32_t, std::int32_t d, std::int32_t, std::int32_t) {
        // Stop is called only on the first call; later calls just record their done counts.
        if (done.empty()) downloader.Stop();
        done.push_back(d);
      });
  ExpectNothingOpen();
  EXPECT_EQ(result, kDownloadOk);
  ASSERT_GT(done.size(), 1u);
  EXPECT_EQ(done.back(), static_cast<std::int32_t>(body.size())) << "the rest is read and counted";
  // The file holds exactly the bytes counted by the first call: the chunk that was written before
  // the stop.
  EXPECT_TRUE(Contents(Path("s")) == body.substr(0, static_cast<std::size_t>(done.front())));

  // Stop on a downloader that never downloaded has nothing to close, and calling it twice is
  // allowed; it leaves no output file and no URL.
  FileDownloader idle;
  idle.Stop();  // nothing open: nothing happens
  idle.Stop();
  EXPECT_EQ(idle.OutputFile(), 0);
  EXPECT_TRUE(idle.Url().empty());
}

// A compressed body is saved decoded, and only a stream that reached its end counts as the song: one
// cut short fails like a broken connection, whatever its length or framing said.
TEST_F(FileDownloaderTest, CompressedBodiesAreSavedDecodedAndOnlyWhole) {
  const std::string body = ts::PatternBytes(70'000, 4);
  const std::string gzip = ts::GzipEncode(body);
  // The cut copy keeps the gzip headers but only half of the compressed bytes.
  ts::Response cut = ts::GzipEncoded(body);
  cut.body = gzip.substr(0, gzip.size() / 2);  // the length announced is the cut's
  // Without a length, only the closed connection ends this half stream; the test expects the
  // unfinished gzip stream itself to fail the read.
  ts::Response cutClose = ts::CloseDelimited(gzip.substr(0, gzip.size() / 2));
  cutClose.headers.push_back({"Content-Encoding", "gzip"});
  struct Case {
    const char* path;
    ts::Response response;
    std::int32_t result;
  };
  const Case cases[] = {
      {"/gzip", ts::GzipEncoded(body), kDownloadOk},
      {"/deflate", ts::DeflateEncoded(body), kDownloadOk},
      {"/gzip/cut", cut, kDownloadReadFailed},
      {"/gzip/cut/close", cutClose, kDownloadReadFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Server().Serve(c.path, c.response);
    FileDownloader downloader;
    ASSERT_EQ(Download(downloader, Server().Url(c.path), Path("z")), c.result);
    // For the cut streams only the result code is checked.
    if (c.result != kDownloadOk) continue;
    EXPECT_TRUE(Contents(Path("z")) == body);
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back().done, static_cast<std::int32_t>(body.size())) << "done counts decoded bytes";
  }
}

}  // namespace
}  // namespace velbrook
