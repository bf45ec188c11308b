// What the answer's status, Content-Range and Content-Type do to the target file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download/file_downloader.h"
#include "tests/download/http_download_fixture.h"
#include "tests/support/encoding.h"

namespace velbrook {
namespace {

namespace ts = test_support;
using ts::RecordedRequest;
using ts::Response;
using HttpAnswerTest = ts::HttpDownloadTest;

// The resource is 1003 bytes and resuming starts at byte 500. A resumed 206 therefore carries
// bytes 500 to 1002 (503 bytes), while the partial file on disk holds bytes 0 to 499.
constexpr std::size_t kResourceBytes = 1003;
constexpr std::int32_t kStart = 500;

// A 206 that sends `body` from `first` on, whatever was asked for.
Response PartialFrom(const std::string& body, std::size_t first) {
  // The body is cut at `first`, and the Content-Range names that cut rather than the range the
  // request asked for. With first 100 and 1003 bytes, the header reads "bytes 100-1002/1003", so a
  // test can send a 206 that starts somewhere other than where the download asked.
  Response response = ts::OkResponse(body.substr(first));
  response.status = 206;
  response.headers.push_back({"Content-Range", "bytes " + std::to_string(first) + "-" +
                                                   std::to_string(body.size() - 1) + "/" +
                                                   std::to_string(body.size())});
  return response;
}

TEST_F(HttpAnswerTest, TheTargetChangesOnlyWithAnAnswerThatCarriesItsBytes) {
  const std::string body = ts::PatternBytes(kResourceBytes, 11);
  const std::string partial = body.substr(0, kStart);
  const std::string goodFile = "a good file that an error page must not replace";
  // Content-Range is the last header PartialFrom pushes, so popping it leaves a 206 whose range
  // cannot be checked.
  Response noRange = PartialFrom(body, kStart);
  noRange.headers.pop_back();
  struct Case {
    const char* name;
    std::function<Response(const RecordedRequest&)> answer;
    // start is the offset the download asks to resume from, and result and status are what
    // Download and LastStatusCode must return.
    std::optional<std::int32_t> start;
    std::optional<std::string> before;  // nullopt: no file
    std::int32_t result;
    int status;
    std::optional<std::string> after;   // nullopt: no file
    std::int32_t firstDoneBeforeChunk;  // done minus the first chunk: where counting starts
  };
  // rangeAware builds each answer from the recorded request, while fixed returns the same response
  // to every request, whatever range it asks for.
  const auto rangeAware = [body](const RecordedRequest& request) { return ts::RangeAware(request, body); };
  const auto fixed = [](Response response) {
    return [response](const RecordedRequest&) { return response; };
  };
  // Only the 206 that starts at 500 counts from 500: it appends to a 500-byte file to make the
  // whole body, or creates a missing file holding just the last 503 bytes. A 200 starts the file
  // over and counts from 0.
  const std::vector<Case> cases = {
      {"a 206 from the start is appended", rangeAware, kStart, partial, kDownloadOk, 206, body, kStart},
      {"a 206 from the start creates a missing file", rangeAware, kStart, std::nullopt, kDownloadOk, 206,
       body.substr(kStart), kStart},
      {"a 200 to a range starts the file over", fixed(ts::OkResponse(body)), kStart, partial, kDownloadOk,
       200, body, 0},
      {"a 206 from elsewhere leaves the file", fixed(PartialFrom(body, 100)), kStart, partial,
       kDownloadReadFailed, 206, partial, 0},
      {"a 206 without a Content-Range leaves the file", fixed(noRange), kStart, partial, kDownloadReadFailed,
       206, partial, 0},
      {"a 204 to a range leaves the file", fixed(ts::TextResponse(204, "", "")), kStart, partial,
       kDownloadReadFailed, 204, partial, 0},
      {"a 416 at the end leaves the file", rangeAware, static_cast<std::int32_t>(kResourceBytes), body,
       kDownloadOpenUrlFailed, 416, body, 0},
      {"a 404 with a start leaves the file", fixed(ts::NotFoundHtml()), kStart, partial,
       kDownloadOpenUrlFailed, 404, partial, 0},
      {"a 404 without a start leaves the file", fixed(ts::NotFoundHtml()), std::nullopt, goodFile,
       kDownloadOpenUrlFailed, 404, goodFile, 0},
      {"a 404 creates no file", fixed(ts::NotFoundHtml()), std::nullopt, std::nullopt, kDownloadOpenUrlFailed,
       404, std::nullopt, 0},
      {"a 500 with a start creates no file", fixed(ts::ServerErrorHtml()), kStart, std::nullopt,
       kDownloadOpenUrlFailed, 500, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler is replaced in each case, so /answer serves only this case's answer.
    Server().Handle("/answer", c.answer);
    const std::string path = Path("song.mp3");
    // The target is removed first so that a file left by the previous case cannot pass for this
    // case's state before the download.
    std::filesystem::remove(path);
    if (c.before) Write(path, *c.before);
    FileDownloader downloader;
    EXPECT_EQ(Download(downloader, Server().Url("/answer"), path, c.start), c.result);
    EXPECT_EQ(downloader.LastStatusCode(), c.status);
    // An assertion, so the contents of a file that should not exist are never read.
    ASSERT_EQ(std::filesystem::exists(path), c.after.has_value());
    if (c.after) {
      // Comparing with == keeps the large byte strings out of the failure message, which prints
      // only the size.
      EXPECT_TRUE(Contents(path) == *c.after) << Contents(path).size() << " bytes";
    }
    // A download that fails must not have reported any progress.
    if (c.result != kDownloadOk) {
      EXPECT_TRUE(calls_.empty());
      continue;
    }
    ASSERT_FALSE(calls_.empty());
    // The first call's done minus its received chunk shows where counting started: 500 for a
    // resume that appends or creates, and 0 for a 200 that starts over.
    EXPECT_EQ(calls_.front().done - calls_.front().received, c.firstDoneBeforeChunk);
    // Whatever the start, the last call reports both done and total as the full 1003 bytes, so a
    // resumed count includes the start offset.
    EXPECT_EQ(calls_.back().done, static_cast<std::int32_t>(kResourceBytes));
    EXPECT_EQ(calls_.back().total, static_cast<std::int32_t>(kResourceBytes));
  }
}

TEST_F(HttpAnswerTest, TheContentTypeIsTheFinalAnswersAsSent) {
  const std::string redirectTarget = Server().Url("/typed/audio");
  Server().Serve("/typed/audio", ts::OkResponse("mp3", "audio/mpeg"));
  Server().Serve("/typed/html", ts::HtmlResponse("<p>portal</p>"));
  Server().Serve("/typed/none", ts::OkResponse("bytes", ""));
  Server().Serve(
      "/typed/spaced",
      ts::RawResponse("HTTP/1.1 200 OK\r\ncontent-type: \t Audio/MP4 \r\nContent-Length: 3\r\n\r\nmp4"));
  // The redirect is followed, so the reported type is the target's audio/mpeg, not the type of the
  // redirect answer.
  Server().AddRedirect("/typed/moved", redirectTarget);
  Server().Serve("/typed/missing", ts::NotFoundHtml());
  struct Case {
    const char* path;
    std::int32_t result;
    const char* contentType;
  };
  // Types are kept as sent, including a charset suffix, and a 404 still reports its type although
  // the download fails.
  for (const Case& c :
       {Case{"/typed/audio", kDownloadOk, "audio/mpeg"},
        Case{"/typed/html", kDownloadOk, "text/html; charset=utf-8"}, Case{"/typed/none", kDownloadOk, ""},
        Case{"/typed/spaced", kDownloadOk, "Audio/MP4"}, Case{"/typed/moved", kDownloadOk, "audio/mpeg"},
        Case{"/typed/missing", kDownloadOpenUrlFailed, "text/html"}}) {
    SCOPED_TRACE(c.path);
    FileDownloader downloader;
    EXPECT_EQ(Download(downloader, Server().Url(c.path), Path("typed")), c.result);
    EXPECT_EQ(downloader.LastContentType(), c.contentType);
    // A later download that gets no answer at all tells no type.
    EXPECT_EQ(Download(downloader, "http://", Path("typed")), kDownloadOpenUrlFailed);
    // The type must not carry over from the downloader's previous download.
    EXPECT_EQ(downloader.LastContentType(), "");
  }
}

}  // namespace
}  // namespace velbrook
