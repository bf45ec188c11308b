#include "commands/save_song.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string_view>

#include "base/ascii_text.h"
#include "commands/song_file_name.h"
#include "commands/staging_file.h"

namespace velbrook {
namespace {

constexpr int kFirstSuccessStatus = 200;
constexpr int kFirstNonSuccessStatus = 300;
constexpr int kPartialContentStatus = 206;

// The whole song is asked for, without a range, so a 206 carries only a piece of it, however
// complete that piece arrives.
bool IsWholeSongStatus(int status) {
  return status >= kFirstSuccessStatus && status < kFirstNonSuccessStatus && status != kPartialContentStatus;
}

// The largest file a song may become: the most that the progress figures, signed 32-bit, can count.
constexpr std::uint64_t kMaxSongBytes = (std::uint64_t{1} << 31) - 1;

// Media types of web pages and service answers: a captive portal or a service's error sent with a
// success status. No song comes as one of these.
constexpr std::string_view kErrorPageTypes[] = {"text/html", "application/xhtml+xml", "application/json"};

// Whether a Content-Type value ("Text/HTML; charset=utf-8") names one of kErrorPageTypes.
bool IsErrorPageType(const Text& contentType) {
  std::string_view type(contentType);
  type = type.substr(0, type.find(';'));
  type = TrimBlanksAndTabs(type);
  return std::any_of(std::begin(kErrorPageTypes), std::end(kErrorPageTypes),
                     [type](std::string_view errorType) { return EqualsIgnoringAsciiCase(type, errorType); });
}

SongResult Failed(SongFailure failure, int httpStatus = 0) {
  return SongResult{SongResult::Kind::kFailed, failure, httpStatus};
}

// Why the downloader gave `code`, with what it learnt of the answer.
SongResult DownloadFailure(const FileDownloader& downloader, std::int32_t code, std::uint64_t received) {
  const int status = downloader.LastStatusCode();
  switch (code) {
    case kDownloadOpenUrlFailed:
      if (status != 0 && !IsWholeSongStatus(status)) return Failed(SongFailure::kHttpStatus, status);
      return Failed(SongFailure::kConnection);
    case kDownloadOutputFailed:
    case kDownloadWriteFailed:
      return Failed(SongFailure::kWriteFailed);
    case kDownloadTooLarge:
      return Failed(SongFailure::kTooLarge);
    case kDownloadReadFailed: {
      const std::optional<std::uint64_t> announced = downloader.LastAnnouncedLength();
      if (announced && received < *announced) return Failed(SongFailure::kShortBody);
      return Failed(SongFailure::kConnection);
    }
    default:
      return Failed(SongFailure::kConnection);
  }
}

}  // namespace

SongResult SaveSong(FileDownloader& downloader, const Text& mediaUrl, const Text& targetPath,
                    const ProgressCallback& progress, const BeforeNaming& beforeNaming) {
  const Text partialPath = targetPath + kPartialSuffix;
  // Removed rather than truncated, so that a link left under that name cannot lead the write elsewhere.
  (void)RemoveEntry(partialPath);  // one that cannot be removed makes the download fail to open it

  // The done count of the progress calls wraps at 32 bits; the step from one call to the next is a
  // chunk, so the steps add up to the full count.
  std::uint64_t received = 0;
  std::uint32_t lastDone = 0;
  const ProgressCallback counting = [&](std::int32_t total, std::int32_t done, std::int32_t elapsed,
                                        std::int32_t chunk) {
    received += static_cast<std::uint32_t>(done) - lastDone;
    lastDone = static_cast<std::uint32_t>(done);
    if (progress) progress(total, done, elapsed, chunk);
  };

  // A body shorter than its announced length already fails the download itself: the Internet layer
  // checks the bytes that came over the wire. The file is not compared with the announced length,
  // which counts encoded bytes when the body came gzip- or deflate-encoded.
  SongResult result{SongResult::Kind::kSaved, SongFailure::kNone, 0};
  downloader.SetByteLimit(kMaxSongBytes);
  std::int32_t code = kDownloadOk;
  try {
    code = downloader.DownloadHttp(mediaUrl, partialPath, counting);
  } catch (const std::bad_alloc&) {
    // Out of memory in a progress call: the file the download left open and its bytes go.
    downloader.Stop();
    (void)RemoveEntry(partialPath);
    throw;
  }
  if (code != kDownloadOk) {
    result = DownloadFailure(downloader, code, received);
  } else if (!IsWholeSongStatus(downloader.LastStatusCode())) {
    result = Failed(SongFailure::kHttpStatus, downloader.LastStatusCode());
  } else if (IsErrorPageType(downloader.LastContentType())) {
    result = Failed(SongFailure::kErrorPage, downloader.LastStatusCode());
  } else if (received == 0) {
    // An empty file would count as the song in every later run, which would never fetch it again.
    result = Failed(SongFailure::kEmpty);
  } else if (RegularFileSize(partialPath) != std::optional<std::uint64_t>(received)) {
    // The file lacks bytes that arrived: a write failed.
    result = Failed(SongFailure::kWriteFailed);
  } else if (beforeNaming && !beforeNaming(partialPath)) {
    result = Failed(SongFailure::kTagFailed);
  } else if (!MoveWithoutReplacing(partialPath, targetPath)) {
    result = Failed(SongFailure::kNotMoved);
  }
  if (result.kind != SongResult::Kind::kSaved) (void)RemoveEntry(partialPath);  // nothing else can be done
  return result;
}

}  // namespace velbrook
