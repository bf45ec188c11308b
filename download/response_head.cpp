#include "download/response_head.h"

#include <charconv>
#include <string>
#include <string_view>

#include "base/ascii_text.h"

namespace velbrook {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

// "bytes FIRST-LAST/LENGTH" (or "bytes FIRST-LAST/*"): FIRST.
std::optional<std::uint64_t> RangeFirst(std::string_view value) {
  constexpr std::string_view kUnit = "bytes";
  if (value.size() <= kUnit.size() || !EqualsIgnoringAsciiCase(value.substr(0, kUnit.size()), kUnit))
    return std::nullopt;
  value = TrimBlanksAndTabs(value.substr(kUnit.size()));
  std::uint64_t first = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), first);
  if (error != std::errc() || end == value.data() || end == value.data() + value.size() || *end != '-') {
    return std::nullopt;
  }
  return first;
}

// The header lines of a block that begins with the status line, each line ending in "\r\n".
ResponseHead ParseResponseHead(std::string_view block) {
  ResponseHead head;
  bool typeSeen = false;
  bool rangeSeen = false;
  std::size_t at = block.find(kLineBreak);  // the status line carries no header
  while (at != std::string_view::npos) {
    at += kLineBreak.size();
    const std::size_t end = block.find(kLineBreak, at);
    const std::string_view line = block.substr(at, end == std::string_view::npos ? block.npos : end - at);
    at = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimBlanksAndTabs(line.substr(colon + 1));
    // The first of repeated headers counts, as it does for the announced length.
    if (EqualsIgnoringAsciiCase(name, "Content-Type") && !typeSeen) {
      head.contentType = std::string(value);
      typeSeen = true;
    } else if (EqualsIgnoringAsciiCase(name, "Content-Encoding") && !value.empty() &&
               !EqualsIgnoringAsciiCase(value, "identity")) {
      head.identityEncoding = false;
    } else if (EqualsIgnoringAsciiCase(name, "Retry-After") && head.retryAfter.empty()) {
      head.retryAfter = std::string(value);
    } else if (EqualsIgnoringAsciiCase(name, "Content-Range") && !rangeSeen) {
      head.rangeFirst = RangeFirst(value);
      rangeSeen = true;
    }
  }
  return head;
}

}  // namespace

ResponseHead ReadResponseHead(inet::Handle request) {
  std::uint32_t length = 0;
  (void)inet::HttpQueryRawHeaders(request, nullptr, &length);  // asks only for the size
  if (length == 0) return {};
  std::string block(length, '\0');
  if (!inet::HttpQueryRawHeaders(request, block.data(), &length)) return {};
  block.resize(length);
  return ParseResponseHead(block);
}

}  // namespace velbrook
