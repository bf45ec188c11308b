// The byte limit, and writes that fail or fall short.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "download/file_downloader.h"
#include "tests/download/file_size_limit.h"
#include "tests/download/http_download_fixture.h"
#include "tests/support/encoding.h"

namespace velbrook {
namespace {

namespace ts = test_support;
using ts::Response;
using OutputLimitsTest = ts::HttpDownloadTest;

using ts::FileSizeLimit;

TEST_F(OutputLimitsTest, AnOutputThatWouldPassTheLimitEndsTheDownload) {
  constexpr std::uint64_t kBodyBytes = 70'000;
  const std::string body = ts::PatternBytes(kBodyBytes, 3);
  // A body without end, as a hostile server may send, and a compressed one whose announced length
  // (a little above the body's, for stored blocks) says nothing about the bytes it decodes to.
  Response endless = ts::StreamedPattern(std::uint64_t{1} << 40, 3);
  // Chunked framing announces no length up front, so the limit can only act on bytes as they
  // arrive.
  endless.framing = ts::Framing::kChunked;
  Server().Serve("/limit/plain", ts::OkResponse(body));
  Server().Serve("/limit/endless", endless);
  Server().Serve("/limit/gzip", ts::GzipEncoded(body));
  Server().Handle("/limit/range", [body](const ts::RecordedRequest& r) { return ts::RangeAware(r, body); });
  struct Case {
    const char* name;
    const char* path;
    std::uint64_t limit;
    std::optional<std::int32_t> start;
    std::int32_t result;
    bool announcedTooLarge;  // refused before the target is touched
  };
  // The limit counts the whole file, including a resume start. 20,000 bytes on disk plus 50,000
  // received makes 70,000, which fits a limit of 70,000 and is refused up front at 69,999.
  const std::vector<Case> cases = {
      {"a body of exactly the limit", "/limit/plain", kBodyBytes, std::nullopt, kDownloadOk, false},
      {"an announced length beyond the limit", "/limit/plain", kBodyBytes - 1, std::nullopt,
       kDownloadTooLarge, true},
      {"a body without end", "/limit/endless", 100'000, std::nullopt, kDownloadTooLarge, false},
      {"a compressed body that fits once decoded", "/limit/gzip", kBodyBytes, std::nullopt, kDownloadOk,
       false},
      {"a compressed body that passes once decoded", "/limit/gzip", kBodyBytes - 1, std::nullopt,
       kDownloadTooLarge, false},
      {"a resumed body that fits with its start", "/limit/range", kBodyBytes, 20'000, kDownloadOk, false},
      {"a resumed body that passes with its start", "/limit/range", kBodyBytes - 1, 20'000, kDownloadTooLarge,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("limited.mp3");
    // A resume keeps the body's first start bytes on disk, so an appended result equals the body;
    // otherwise the old content must be replaced.
    const std::string before = c.start ? body.substr(0, static_cast<std::size_t>(*c.start)) : "old";
    Write(path, before);
    FileDownloader downloader;
    downloader.SetByteLimit(c.limit);
    // The five-second bound catches a download that keeps reading the endless body instead of
    // ending at the limit.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Download(downloader, Server().Url(c.path), path, c.start), c.result);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    const std::string after = Contents(path);
    if (c.result == kDownloadOk) {
      EXPECT_TRUE(after == body);
    } else if (c.announcedTooLarge) {
      EXPECT_EQ(after, before);
      EXPECT_TRUE(calls_.empty());
    } else {
      // A limit reached while reading may leave a shorter file, but never one past the limit. Its
      // bytes are the body's own first bytes, checked by regenerating the pattern at the written
      // size.
      EXPECT_LE(after.size(), c.limit);
      EXPECT_TRUE(after == ts::PatternBytes(after.size(), 3)) << "what was written is the body's start";
      ASSERT_FALSE(calls_.empty());
      EXPECT_LE(static_cast<std::uint64_t>(calls_.back().done), c.limit);
      EXPECT_EQ(static_cast<std::uint64_t>(calls_.back().done), after.size()) << "counted is written";
    }
  }

  // Setting nullopt removes the earlier limit of 1, so the 70,000-byte body downloads in full.
  FileDownloader unlimited;
  unlimited.SetByteLimit(1);
  unlimited.SetByteLimit(std::nullopt);
  EXPECT_EQ(Download(unlimited, Server().Url("/limit/plain"), Path("unlimited")), kDownloadOk);
}

TEST_F(OutputLimitsTest, AFailedOrShortWriteEndsTheDownloadAtOnce) {
  const std::string small = ts::PatternBytes(1000, 6);
  const std::string large = ts::PatternBytes(4 * 1024 * 1024, 6);
  // After its first MiB the large body stalls far longer than the download may take, so only a
  // download that ends at its failed write passes.
  Server().Serve("/write/small", ts::OkResponse(small));
  // The 8-second stall follows the first MiB, twice the 4-second bound checked below.
  Server().Serve("/write/stalling", ts::Stalling(large, std::chrono::seconds(8), 1024 * 1024));
  // With 300,000 bytes allowed, a write that crosses that size lands only in part.
  constexpr rlim_t kFileSizeLimit = 300'000;
  struct Case {
    const char* name;
    const char* path;
    rlim_t fileSizeLimit;  // 0: the first write fails, as on a full disk
  };
  const std::vector<Case> cases = {
      {"a failed write at the end of the data", "/write/small", 0},
      {"a failed write in the middle", "/write/stalling", 0},
      {"a short write in the middle", "/write/stalling", kFileSizeLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileDownloader downloader;
    const std::string target = Path("written.mp3");
    const auto started = std::chrono::steady_clock::now();
    std::int32_t result = 0;
    {
      const FileSizeLimit limit(c.fileSizeLimit);
      ASSERT_TRUE(limit.Ok());
      result = Download(downloader, Server().Url(c.path), target);
    }
    EXPECT_EQ(result, kDownloadWriteFailed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // With limit 0 the expected contents are empty. With 300,000 they are the large body's first
    // 300,000 bytes, so the bytes of a short write are kept.
    EXPECT_TRUE(Contents(target) == large.substr(0, c.fileSizeLimit)) << "the short write's bytes stay";
  }

  // A Stop that writes out what it holds and fails there fails the download it stopped.
  Server().Serve("/write/stopped", ts::OkResponse(ts::PatternBytes(100'000, 6)));
  FileDownloader downloader;
  std::int32_t stopped = 0;
  {
    const FileSizeLimit full(0);
    ASSERT_TRUE(full.Ok());
    // Stop is called from inside the first progress call. The downloader then writes out what it
    // holds, that write fails against the zero limit, and the result must be the write failure.
    stopped = downloader.DownloadHttp(
        Server().Url("/write/stopped"), Path("stopped.mp3"),
        [&](std::int32_t, std::int32_t, std::int32_t, std::int32_t) { downloader.Stop(); });
  }
  ExpectNothingOpen();
  EXPECT_EQ(stopped, kDownloadWriteFailed);
}

TEST_F(OutputLimitsTest, WhatADownloadHoldsIsWrittenWhenItsDownloaderGoes) {
  const std::string body = ts::PatternBytes(100'000, 8);
  Server().Serve("/held", ts::OkResponse(body));
  const std::string path = Path("held.mp3");
  std::int32_t written = 0;
  {
    FileDownloader downloader;
    // Throwing out of the progress routine abandons DownloadHttp midway without a Stop, so the
    // downloader's destructor is left to write out what it holds.
    struct Abandoned {};
    try {
      (void)downloader.DownloadHttp(Server().Url("/held"), path,
                                    [&](std::int32_t, std::int32_t done, std::int32_t, std::int32_t) {
                                      written = done;
                                      if (done >= 30'000) throw Abandoned{};
                                    });
      ADD_FAILURE() << "the progress routine did not end the download";
    } catch (const Abandoned&) {
    }
    // While the downloader lives, the abandoned target still counts as one extra open file; it
    // closes only when the block destroys the downloader.
    EXPECT_EQ(OpenFileCount(), files_ + 1) << "the abandoned download's file is still open";
  }
  EXPECT_EQ(OpenFileCount(), files_);
  // After destruction the file holds exactly the bytes last reported as done, at least 30,000, so
  // the held data was written out and nothing beyond what was counted.
  EXPECT_TRUE(Contents(path) == body.substr(0, static_cast<std::size_t>(written)));
}

}  // namespace
}  // namespace velbrook
