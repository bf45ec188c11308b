/*
 * Factory functions that build Response values for the test server: plain text, JSON, HTML and
 * error pages, framing variants, compressed bodies, paced, stalled or cut transfers, redirects and
 * raw bytes, plus single-range Range support. Most builders start from TextResponse or OkResponse
 * and change one or two fields. RangeAware calls RangeHead, which runs ParseRange on the request's
 * Range header and picks 206 or 416 with the matching Content-Range. The body or stream is then
 * narrowed to the selected bytes. Streamed bodies are wrapped in new fill closures that shift
 * offsets or add delays, so no body bytes are copied.
 */
#include "tests/support/response_builders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <thread>

#include "tests/support/encoding.h"

namespace velbrook::test_support {
namespace {

// Trims only spaces and tabs, not CR or LF.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// A run of decimal digits and nothing else; nullopt otherwise (an empty text included).
std::optional<std::uint64_t> ReadDigits(std::string_view text) {
  std::uint64_t value = 0;
  // The digit check rejects signs and blanks, which from_chars alone would not fully do, while
  // from_chars still catches values too large for 64 bits.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Both ends are inclusive: the first 500 bytes of a 1000-byte body read "bytes 0-499/1000".
std::string ContentRange(const ByteRange& range, std::uint64_t length) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
         std::to_string(length);
}

// The status, Content-Range and Accept-Ranges that a Range header asks of a body of `length` bytes;
// the selected range in `*selected` when the answer is 206.
Response RangeHead(const RecordedRequest& request, std::uint64_t length, std::optional<ByteRange>* selected) {
  Response response;
  // Accept-Ranges is sent on every answer, even a 200 to a request without Range.
  response.headers.push_back({"Accept-Ranges", "bytes"});
  const std::optional<std::string> header = request.FindHeader("Range");
  // A header that does not parse, including any multi-range one, is ignored and the whole body
  // goes out with 200.
  const std::optional<ByteRange> range = header ? ParseRange(*header, length) : std::nullopt;
  if (range && range->unsatisfiable) {
    response.status = 416;
    // A 416 selects nothing, so RangeAware leaves the body empty.
    response.headers.push_back({"Content-Range", "bytes */" + std::to_string(length)});
  } else if (range) {
    response.status = 206;
    response.headers.push_back({"Content-Range", ContentRange(*range, length)});
    *selected = range;
  }
  return response;
}

}  // namespace

Response TextResponse(int status, std::string body, std::string contentType) {
  Response response;
  response.status = status;
  // An empty contentType means the response carries no Content-Type header at all.
  if (!contentType.empty()) {
    response.headers.push_back({"Content-Type", std::move(contentType)});
  }
  response.body = std::move(body);
  return response;
}

Response OkResponse(std::string body, std::string contentType) {
  return TextResponse(200, std::move(body), std::move(contentType));
}

Response JsonResponse(std::string json) { return TextResponse(200, std::move(json), "application/json"); }

Response HtmlResponse(std::string html) {
  return TextResponse(200, std::move(html), "text/html; charset=utf-8");
}

Response NotFoundHtml() { return TextResponse(404, std::string(kNotFoundHtml), "text/html"); }

Response ServerErrorHtml() { return TextResponse(500, std::string(kServerErrorHtml), "text/html"); }

Response CloseDelimited(std::string body) {
  Response response = OkResponse(std::move(body));
  response.framing = Framing::kCloseDelimited;
  return response;
}

Response Chunked(std::string body, std::size_t chunkBytes) {
  Response response = OkResponse(std::move(body));
  response.framing = Framing::kChunked;
  // A zero chunk size is raised to 1.
  response.chunkBytes = std::max<std::size_t>(chunkBytes, 1);
  return response;
}

Response GzipEncoded(std::string body) {
  // The body is compressed before it becomes the response body, so the length sent is that of the
  // compressed bytes.
  Response response = OkResponse(GzipEncode(body));
  response.headers.push_back({"Content-Encoding", "gzip"});
  return response;
}

Response DeflateEncoded(std::string body) {
  Response response = OkResponse(DeflateEncode(body));
  response.headers.push_back({"Content-Encoding", "deflate"});
  return response;
}

Response RangeAware(const RecordedRequest& request, std::string body) {
  std::optional<ByteRange> selected;
  Response response = RangeHead(request, body.size(), &selected);
  // For a 10-byte body and "bytes=7-", first is 7 and last is 9, so substr(7, 3) sends the last
  // three bytes.
  if (selected) {
    response.body = body.substr(static_cast<std::size_t>(selected->first),
                                static_cast<std::size_t>(selected->last - selected->first + 1));
  } else if (response.status == 200) {
    response.body = std::move(body);
  }
  return response;
}

Response RangeAware(const RecordedRequest& request, StreamedBody body) {
  std::optional<ByteRange> selected;
  Response response = RangeHead(request, body.length, &selected);
  if (selected) {
    const std::uint64_t first = selected->first;
    auto fill = std::move(body.fill);
    // The wrapper shifts offsets by first: for range 100-199 the stream's offset 0 reads source
    // byte 100, and its length is 100.
    response.stream = StreamedBody{selected->last - first + 1,
                                   [first, fill](std::uint64_t offset, char* out, std::size_t size) {
                                     fill(first + offset, out, size);
                                   }};
  } else if (response.status == 200) {
    response.stream = std::move(body);
  }
  return response;
}

StreamedBody PatternBody(std::uint64_t length, std::uint32_t seed) {
  return StreamedBody{length, [seed](std::uint64_t offset, char* out, std::size_t size) {
                        FillPattern(seed, offset, out, size);
                      }};
}

Response StreamedPattern(std::uint64_t length, std::uint32_t seed) {
  // The body stays empty because the stream is sent in its place.
  Response response = OkResponse({});
  response.stream = PatternBody(length, seed);
  return response;
}

Response Slow(std::string body, std::size_t pieceBytes, std::chrono::milliseconds delay) {
  Response response = OkResponse(std::move(body));
  // A zero piece size is raised to 1.
  response.pieceBytes = std::max<std::size_t>(pieceBytes, 1);
  response.pieceDelay = delay;
  return response;
}

Response TrickledWhile(StreamedBody body, std::size_t pieceBytes, std::chrono::milliseconds delay,
                       std::function<bool()> trickle) {
  Response response = OkResponse({});
  response.pieceBytes = std::max<std::size_t>(pieceBytes, 1);
  // pieceDelay stays 0; the delay happens inside fill instead, and only while trickle() returns
  // true, so a test can switch the slowness on and off during the transfer. trickle runs on the
  // connection's thread at every fill call.
  response.stream =
      StreamedBody{body.length, [fill = std::move(body.fill), delay, trickle = std::move(trickle)](
                                    std::uint64_t offset, char* out, std::size_t size) {
                     if (trickle()) std::this_thread::sleep_for(delay);
                     fill(offset, out, size);
                   }};
  return response;
}

Response Stalling(std::string body, std::chrono::milliseconds stall, std::uint64_t afterBytes) {
  Response response = OkResponse(std::move(body));
  response.stallFor = stall;
  response.stallAtBodyByte = afterBytes;
  return response;
}

Response CutMidBody(std::string body, std::uint64_t sentBytes, CutMode mode) {
  Response response = OkResponse(std::move(body));
  response.cutAfterBodyBytes = sentBytes;
  response.cutMode = mode;
  return response;
}

Response Redirect(std::string location, int status) {
  Response response =
      TextResponse(status, "<html><body><a href=\"" + location + "\">moved</a></body></html>\n", "text/html");
  response.headers.push_back({"Location", std::move(location)});
  return response;
}

Response RawResponse(std::string bytes) {
  Response response;
  // With raw set, every other field is ignored and the connection closes after the bytes.
  response.raw = std::move(bytes);
  return response;
}

std::optional<ByteRange> ParseRange(std::string_view value, std::uint64_t length) {
  value = TrimBlanks(value);
  constexpr std::string_view kUnit = "bytes=";
  if (value.size() < kUnit.size() ||
      !std::equal(kUnit.begin(), kUnit.end(), value.begin(),
                  [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); })) {
    return std::nullopt;
  }
  const std::string_view spec = TrimBlanks(value.substr(kUnit.size()));
  const std::size_t dash = spec.find('-');
  // A spec without a dash, or listing several ranges, yields nullopt: the header is treated as
  // absent rather than answered with 416.
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view firstText = TrimBlanks(spec.substr(0, dash));
  const std::string_view lastText = TrimBlanks(spec.substr(dash + 1));
  if (firstText.empty()) {
    // "bytes=-S": the last S bytes.
    const std::optional<std::uint64_t> suffix = ReadDigits(lastText);
    if (!suffix) {
      return std::nullopt;
    }
    // A zero suffix or an empty body leaves nothing to send, so the range is unsatisfiable.
    if (*suffix == 0 || length == 0) {
      return ByteRange{0, 0, true};
    }
    // A suffix longer than the body clamps to the whole body: for length 10, "bytes=-25" gives 0-9
    // and "bytes=-3" gives 7-9.
    return ByteRange{length - std::min(*suffix, length), length - 1, false};
  }
  const std::optional<std::uint64_t> first = ReadDigits(firstText);
  const std::optional<std::uint64_t> last =
      lastText.empty() ? std::optional<std::uint64_t>(UINT64_MAX) : ReadDigits(lastText);
  // A reversed range like "bytes=9-2" is ignored rather than answered with 416.
  if (!first || !last || *last < *first) {
    return std::nullopt;
  }
  // A start at or past the end is unsatisfiable: for length 10, "bytes=10-" gives 416. This also
  // covers an empty body, so length - 1 below never wraps.
  if (*first >= length) {
    return ByteRange{*first, *first, true};
  }
  // For length 10, "bytes=2-50" gives 2-9.
  return ByteRange{*first, std::min(*last, length - 1), false};
}

}  // namespace velbrook::test_support
