#include "download/file_downloader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "download/response_head.h"
#include "download/scoped_internet_handle.h"
#include "web/internet.h"

namespace velbrook {
namespace {

constexpr std::uint32_t kReadBufferBytes = 10240;
constexpr std::int32_t kElapsedWhenZero = 10;
constexpr int kFirstSuccessStatus = 200;
constexpr int kLastSuccessStatus = 299;
constexpr int kOkStatus = 200;
constexpr int kPartialContentStatus = 206;

constexpr char kRequestHeaders[] =
    "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";
constexpr char kRangePrefix[] = "\r\nRange:bytes=";

// The body comes decoded: the request advertises gzip and deflate, so the file must hold the
// resource rather than its transfer coding.
constexpr std::uint32_t kOpenUrlFlags =
    inet::kFlagReload | inet::kFlagNoCacheWrite | inet::kFlagPragmaNoCache | inet::kFlagDecodeContent;

std::string RequestHeaders(std::optional<std::int32_t> startPosition) {
  std::string headers = kRequestHeaders;
  if (startPosition) headers += kRangePrefix + std::to_string(*startPosition) + "-";
  return headers;
}

std::int32_t ResultOf(BufferedOutput::Status status) {
  switch (status) {
    case BufferedOutput::Status::kOk:
      return kDownloadOk;
    case BufferedOutput::Status::kOpenFailed:
      return kDownloadFtpOutputFailed;  // only an FTP download opens its file once data arrives
    case BufferedOutput::Status::kWriteFailed:
      return kDownloadWriteFailed;
  }
  return kDownloadWriteFailed;  // every status is handled above
}

}  // namespace

bool FileDownloader::WouldPassLimit(std::uint64_t done, std::uint64_t more) const {
  return byteLimit_ && more > *byteLimit_ - std::min(done, *byteLimit_);
}

FileDownloader::FileDownloader(TickSource ticks) : ticks_(std::move(ticks)) {
  if (!ticks_) ticks_ = MonotonicTickCount;
}

// The output writes out what it holds and closes its file when it is destroyed.
FileDownloader::~FileDownloader() = default;

void FileDownloader::Stop() {
  // A write that fails here is kept by the output and ends a running download at its next chunk.
  (void)output_.Close();
}

std::int32_t FileDownloader::DownloadHttp(const Text& url, const Text& targetPath, ProgressCallback progress,
                                          std::optional<std::int32_t> startPosition) {
  url_ = url;
  lastStatusCode_ = 0;
  lastAnnouncedLength_.reset();
  lastContentType_.clear();

  std::uint32_t connectionFlags = 0;
  (void)inet::GetConnectedState(&connectionFlags);  // only the flags word matters
  const std::string agent = "Agent" + std::to_string(static_cast<std::int32_t>(ticks_()));
  const std::uint32_t accessType = (connectionFlags & inet::kConnectionProxy) != 0
                                       ? inet::kOpenTypePreconfig
                                       : inet::kOpenTypePreconfigNoAutoproxy;
  const ScopedInternetHandle session(inet::Open(agent, accessType, "", "", 0));
  if (session.Get() == 0) return kDownloadNoInternet;

  const std::string headers = RequestHeaders(startPosition);
  const ScopedInternetHandle file(
      inet::OpenUrl(session.Get(), url_, headers.data(), headers.size(), kOpenUrlFlags));
  if (file.Get() == 0) return kDownloadOpenUrlFailed;
  lastStatusCode_ = inet::HttpStatusCode(file.Get());
  lastAnnouncedLength_ = inet::HttpAnnouncedLength(file.Get());
  const ResponseHead head = ReadResponseHead(file.Get());
  lastContentType_ = head.contentType;
  // An error page is not the resource: the target stays as it was.
  if (lastStatusCode_ < kFirstSuccessStatus || lastStatusCode_ > kLastSuccessStatus) {
    return kDownloadOpenUrlFailed;
  }

  std::int32_t start = 0;
  auto mode = BufferedOutput::Mode::kCreateOrTruncate;
  if (startPosition) {
    if (lastStatusCode_ == kPartialContentStatus) {
      // Only the bytes from the start on continue the file; others would corrupt it.
      if (!head.rangeFirst || *startPosition < 0 ||
          *head.rangeFirst != static_cast<std::uint64_t>(*startPosition)) {
        return kDownloadReadFailed;
      }
      start = *startPosition;
      mode = BufferedOutput::Mode::kAppend;
    } else if (lastStatusCode_ != kOkStatus) {
      return kDownloadReadFailed;  // neither the asked-for range nor the whole resource
    }
    // A 200 ignored the range and sends the whole resource: the file starts over.
  }

  if (head.identityEncoding && lastAnnouncedLength_ &&
      WouldPassLimit(static_cast<std::uint64_t>(start), *lastAnnouncedLength_)) {
    return kDownloadTooLarge;
  }
  if (!output_.Open(targetPath, mode)) return kDownloadOutputFailed;

  std::uint32_t contentLength = 0;
  if (!inet::HttpQueryContentLength(file.Get(), &contentLength)) contentLength = 0;
  return ReadLoop(file.Get(), contentLength + static_cast<std::uint32_t>(start), start, progress);
}

std::int32_t FileDownloader::ReadLoop(inet::Handle source, std::uint32_t total, std::int32_t start,
                                      const ProgressCallback& progress) {
  const std::uint32_t startTick = ticks_();
  const auto startDone = static_cast<std::uint64_t>(static_cast<std::int64_t>(start));
  std::uint64_t done = startDone;
  std::vector<std::uint8_t> buffer(kReadBufferBytes);
  for (;;) {
    std::uint32_t count = 0;
    if (!inet::ReadFile(source, buffer.data(), kReadBufferBytes, &count)) {
      (void)output_.Close();  // the failed read is the result
      return kDownloadReadFailed;
    }
    if (count == 0) return ResultOf(output_.Finish());
    if (WouldPassLimit(done, count)) {
      (void)output_.Close();  // the download fails anyway
      return kDownloadTooLarge;
    }
    const BufferedOutput::Status appended = output_.Append(buffer.data(), count);
    if (appended != BufferedOutput::Status::kOk) {
      (void)output_.Close();  // the failed open or write is the result
      return ResultOf(appended);
    }
    done += count;
    const std::uint32_t elapsed = ticks_() - startTick;
    if (progress) {
      progress(static_cast<std::int32_t>(total), static_cast<std::int32_t>(static_cast<std::uint32_t>(done)),
               elapsed == 0 ? kElapsedWhenZero : static_cast<std::int32_t>(elapsed),
               static_cast<std::int32_t>(static_cast<std::uint32_t>(done - startDone)));
    }
  }
}

}  // namespace velbrook
