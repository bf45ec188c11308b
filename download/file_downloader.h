#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "base/local_file.h"
#include "base/text.h"
#include "base/ticks.h"
#include "download/buffered_output.h"

namespace velbrook {

// Called once after each non-empty chunk has been handed to the output file:
// (total, done, elapsed milliseconds, received). An empty function means no progress calls.
using ProgressCallback =
    std::function<void(std::int32_t total, std::int32_t done, std::int32_t elapsed, std::int32_t received)>;

// Download result codes.
inline constexpr std::int32_t kDownloadOk = 0;
inline constexpr std::int32_t kDownloadNoInternet = -1;
inline constexpr std::int32_t kDownloadOpenUrlFailed = -2;    // FTP: no connection
inline constexpr std::int32_t kDownloadOutputFailed = -3;     // FTP: remote file not found
inline constexpr std::int32_t kDownloadReadFailed = -4;       // FTP also: remote file not opened
inline constexpr std::int32_t kDownloadSeekFailed = -5;       // FTP only
inline constexpr std::int32_t kDownloadFtpOutputFailed = -6;  // FTP only
inline constexpr std::int32_t kDownloadWriteFailed = -7;      // a failed or short write ended it
inline constexpr std::int32_t kDownloadTooLarge = -8;         // the output would pass the byte limit

// Copies an HTTP or FTP resource into a local file in chunks, with resume, progress and stop.
//
// The target file is touched only once the answer shows that its bytes are coming: an HTTP download
// opens it after a 2xx answer, an FTP download at its first byte (or, for an empty remote file, at
// the end). A final HTTP status outside 2xx gives kDownloadOpenUrlFailed. With a start position, a
// 206 whose Content-Range begins at the start is appended to the file; a 200 carries the whole
// resource, so the file is emptied and done counts from 0; any other 2xx gives kDownloadReadFailed
// and leaves the file as it was.
class FileDownloader {
 public:
  explicit FileDownloader(TickSource ticks = MonotonicTickCount);
  ~FileDownloader();
  FileDownloader(const FileDownloader&) = delete;
  FileDownloader& operator=(const FileDownloader&) = delete;

  std::int32_t DownloadHttp(const Text& url, const Text& targetPath, ProgressCallback progress = {},
                            std::optional<std::int32_t> startPosition = std::nullopt);

  // A user name, password or URL that holds CR, LF or a zero byte gives kDownloadOpenUrlFailed before
  // anything is sent: each would go out on an FTP command line of its own.
  std::int32_t DownloadFtp(const Text& url, const Text& targetPath, std::optional<Text> user = std::nullopt,
                           std::optional<Text> password = std::nullopt, ProgressCallback progress = {},
                           std::optional<std::int32_t> startPosition = std::nullopt);

  // Writes out what the current or most recent download holds for its file and closes it; nothing
  // when it is closed. A download stopped from its progress routine goes on reading without writing.
  void Stop();

  // A download whose done count (the start position plus the bytes received) would pass `limit`
  // ends and gives kDownloadTooLarge; one whose announced size already passes it ends before it
  // opens the target. nullopt: no limit. Kept for every later download.
  void SetByteLimit(std::optional<std::uint64_t> limit) { byteLimit_ = limit; }

  const Text& Url() const { return url_; }
  FileHandle OutputFile() const { return output_.Handle(); }

  // What the last HTTP download's final response said: its status code (0 when there was none), the
  // length it announced, if any, and its Content-Type as sent (empty when none).
  int LastStatusCode() const { return lastStatusCode_; }
  std::optional<std::uint64_t> LastAnnouncedLength() const { return lastAnnouncedLength_; }
  Text LastContentType() const { return lastContentType_; }
  // The final response's Retry-After value as sent (empty when none), so that a caller can wait as
  // long as a busy server asks before trying again.
  Text LastRetryAfter() const { return lastRetryAfter_; }

 private:
  // Reads `source` (an Internet layer handle) to its end in chunks into the output, with a progress
  // call after each chunk; closes the output and gives the result code.
  std::int32_t ReadLoop(std::uint32_t source, std::uint32_t total, std::int32_t start,
                        const ProgressCallback& progress);

  // Whether `more` bytes after `done` would pass the byte limit (never, without one).
  bool WouldPassLimit(std::uint64_t done, std::uint64_t more) const;

  TickSource ticks_;
  Text url_;
  BufferedOutput output_;
  std::optional<std::uint64_t> byteLimit_;
  int lastStatusCode_ = 0;
  std::optional<std::uint64_t> lastAnnouncedLength_;
  Text lastContentType_;
  Text lastRetryAfter_;
};

}  // namespace velbrook
