#include "commands/resolver_request.h"

#include <chrono>
#include <string_view>

#include "base/ascii_text.h"
#include "commands/response_status.h"

namespace velbrook {
namespace {

constexpr char kResolverPath[] = "/music/api.php?source=netease&types=url&id=";
constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{1} << 20;
constexpr std::chrono::milliseconds kAnswerTimeLimit = std::chrono::seconds(60);
constexpr std::string_view kStatusLineStart = "HTTP/";

// The block of the final response: from the last status line on.
std::string_view FinalBlock(std::string_view raw) {
  std::size_t at = 0;
  for (std::size_t next = raw.find(kStatusLineStart); next != std::string_view::npos;
       next = raw.find(kStatusLineStart, next + 1)) {
    if (next == 0 || raw[next - 1] == '\n') at = next;
  }
  return raw.substr(at);
}

}  // namespace

Text ResolverUrl(const Text& resolverHost, std::int64_t songId) {
  return "http://" + resolverHost + kResolverPath + std::to_string(songId);
}

VisitOptions ResolverRequestOptions() {
  VisitOptions options;
  options.maxBodyBytes = kMaxAnswerBytes;
  options.timeLimit = kAnswerTimeLimit;
  return options;
}

ResolverReply AskResolver(const Text& resolverHost, std::int64_t songId) {
  VisitOptions options = ResolverRequestOptions();
  Text rawHeaders;
  options.returnedHeaders = &rawHeaders;
  ResolverReply reply;
  options.bodyEnd = &reply.bodyEnd;
  reply.body = VisitWebPage(ResolverUrl(resolverHost, songId), options);
  reply.httpStatus = FinalStatus(rawHeaders);
  reply.retryAfter = FinalHeaderValue(rawHeaders, "Retry-After");
  return reply;
}

std::string FinalHeaderValue(const std::string& rawHeaders, const std::string& name) {
  const std::string_view block = FinalBlock(rawHeaders);
  std::size_t at = block.find('\n');  // the status line carries no header
  while (at != std::string_view::npos) {
    const std::size_t end = block.find('\n', at + 1);
    std::string_view line = block.substr(at + 1, end == std::string_view::npos ? block.npos : end - at - 1);
    at = end;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !EqualsIgnoringAsciiCase(line.substr(0, colon), name)) continue;
    return std::string(TrimBlanksAndTabs(line.substr(colon + 1)));
  }
  return {};
}

}  // namespace velbrook
