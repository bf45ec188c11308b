/*
 * Writes a Response onto a ConnectionStream. BuildHead renders the status line and headers, adding
 * a framing header and Connection: close only when the caller's headers lack them. BodySender then
 * writes the body in paced pieces, taken from response.body or from response.stream's fill
 * callback at the current offset. WriteResponse picks the raw, stall, cut or normal path, and
 * returns true only when the connection may carry another request. Every false return comes after
 * a close, a failed write or a stop.
 */
#include "tests/support/response_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

namespace velbrook::test_support {
namespace {

// Bodies are produced and written in blocks of at most this size.
constexpr std::size_t kBlockBytes = 64 * 1024;

// Header names are compared case-insensitively. The cast to unsigned char keeps tolower defined
// for bytes above 127.
bool HasHeader(const Response& response, std::string_view name) {
  return std::any_of(response.headers.begin(), response.headers.end(), [&](const Header& header) {
    return header.name.size() == name.size() &&
           std::equal(name.begin(), name.end(), header.name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  });
}

// An empty reason falls back to ReasonPhrase(status). Content-Length comes from BodyLength() even
// for HEAD, so a HEAD reply announces the length of the body it leaves out.
std::string BuildHead(const Response& response, bool closing) {
  std::string head = response.version + " " + std::to_string(response.status) + " " +
                     (response.reason.empty() ? ReasonPhrase(response.status) : response.reason) + "\r\n";
  for (const Header& header : response.headers) {
    head += header.name + ": " + header.value + "\r\n";
  }
  if (response.addFramingHeader) {
    // A caller-set Content-Length or Transfer-Encoding wins, so a test can announce a length that
    // differs from the body.
    if (response.framing == Framing::kContentLength && !HasHeader(response, "Content-Length")) {
      head += "Content-Length: " + std::to_string(response.BodyLength()) + "\r\n";
    } else if (response.framing == Framing::kChunked && !HasHeader(response, "Transfer-Encoding")) {
      head += "Transfer-Encoding: chunked\r\n";
    }
  }
  if (closing && !HasHeader(response, "Connection")) {
    head += "Connection: close\r\n";
  }
  return head + "\r\n";
}

// Sends the body bytes [0, total) of `response` in framing units, with the pacing between pieces.
class BodySender {
 public:
  BodySender(ConnectionStream& stream, const Response& response, StopSignal& stop)
      : stream_(stream), response_(response), stop_(stop) {}

  // Sends body bytes up to `end` (exclusive); false when the connection failed or the server stops.
  bool SendUpTo(std::uint64_t end) {
    // The unit is pieceBytes when that is set, otherwise 64 KiB. In chunked mode it is also capped
    // at chunkBytes, so pieceBytes 0 with chunkBytes 4 gives 4-byte chunks.
    const bool chunked = response_.framing == Framing::kChunked;
    std::size_t unit = response_.pieceBytes > 0 ? response_.pieceBytes : kBlockBytes;
    if (chunked) {
      unit = std::min(unit, response_.chunkBytes);
    }
    while (sent_ < end) {
      // The last piece is whatever remains below end, e.g. 2 bytes when 8 of 10 are already sent.
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(unit, end - sent_));
      if (!Pause()) {
        return false;
      }
      std::string piece;
      if (chunked) {
        char sizeLine[32];
        // The chunk size is written in lowercase hex: a 10-byte chunk gets the size line "a".
        const int length = std::snprintf(sizeLine, sizeof(sizeLine), "%zx\r\n", size);
        piece.assign(sizeLine, static_cast<std::size_t>(length));
      }
      const std::size_t bodyStart = piece.size();
      piece.resize(bodyStart + size);
      // A streamed body is filled at offset sent_, one piece at a time, so it is never held whole.
      if (response_.stream) {
        response_.stream->fill(sent_, piece.data() + bodyStart, size);
      } else {
        std::copy_n(response_.body.data() + sent_, size, piece.data() + bodyStart);
      }
      if (chunked) {
        piece += "\r\n";
      }
      if (!stream_.WriteAll(piece)) {
        return false;
      }
      // sent_ advances only after a successful write. It persists across calls, so a later
      // SendUpTo carries on where an earlier one stopped.
      sent_ += size;
    }
    return true;
  }

 private:
  // The delay before every piece but the first.
  bool Pause() {
    // first_ lives as long as the sender, so only the first piece of the whole body goes out
    // undelayed. A stop during the sleep ends the sending.
    if (!first_ && response_.pieceDelay.count() > 0 && !stop_.SleepFor(response_.pieceDelay)) {
      return false;
    }
    first_ = false;
    return true;
  }

  ConnectionStream& stream_;
  const Response& response_;
  StopSignal& stop_;
  std::uint64_t sent_ = 0;
  bool first_ = true;
};

}  // namespace

bool WriteResponse(ConnectionStream& stream, const Response& response, bool headOnly, bool closeAfter,
                   StopSignal& stop) {
  if (response.raw) {
    (void)stream.WriteAll(*response.raw);  // the connection closes either way
    stream.Close();
    return false;
  }
  // A close-delimited body needs the close to mark its end, but a HEAD reply carries no body, so
  // it may stay open.
  const bool closing =
      closeAfter || response.closeConnection || (response.framing == Framing::kCloseDelimited && !headOnly);
  if (response.delayBeforeHeaders.count() > 0 && !stop.SleepFor(response.delayBeforeHeaders)) {
    return false;
  }
  if (!stream.WriteAll(BuildHead(response, closing))) {
    return false;
  }
  // HEAD sends no body bytes, so the stall and cut thresholds below are compared against 0.
  const std::uint64_t length = headOnly ? 0 : response.BodyLength();
  BodySender sender(stream, response, stop);
  const bool stalls = response.stallFor.count() > 0;
  // A stall point above the length is ignored. Otherwise the bytes before it are sent, the server
  // sleeps, and the connection is closed whatever the sleep returned.
  if (stalls && response.stallAtBodyByte <= length) {
    if (sender.SendUpTo(response.stallAtBodyByte)) {
      (void)stop.SleepFor(response.stallFor);  // the connection closes after the stall either way
    }
    stream.Close();
    return false;
  }
  // A cut at or beyond the length is ignored and the whole body goes out. Close still runs after a
  // reset.
  if (response.cutAfterBodyBytes && *response.cutAfterBodyBytes < length) {
    if (sender.SendUpTo(*response.cutAfterBodyBytes)) {
      response.cutMode == CutMode::kReset ? stream.Reset() : stream.Close();
    }
    stream.Close();
    return false;
  }
  if (!sender.SendUpTo(length) ||
      (!headOnly && response.framing == Framing::kChunked && !stream.WriteAll("0\r\n\r\n"))) {
    stream.Close();
    return false;
  }
  if (closing) {
    stream.Close();
    return false;
  }
  return true;
}

}  // namespace velbrook::test_support
