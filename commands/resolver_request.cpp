#include "commands/resolver_request.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string_view>

#include "base/ascii_text.h"
#include "commands/response_status.h"
#include "web/url_reference.h"

namespace velbrook {
namespace {

constexpr std::uint64_t kMaxAnswerBytes = std::uint64_t{1} << 20;
constexpr std::chrono::milliseconds kAnswerTimeLimit = std::chrono::seconds(60);
constexpr std::string_view kStatusLineStart = "HTTP/";
constexpr char kAudioTypes[] = "audio/*";
// The redirect statuses whose Location names where the answer is.
constexpr int kRedirectStatuses[] = {301, 302, 303, 307, 308};
// How often a resolver may move to another origin within one request.
constexpr int kMostMoves = 5;

// The block of the final response: from the last status line on.
std::string_view FinalBlock(std::string_view raw) {
  std::size_t at = 0;
  for (std::size_t next = raw.find(kStatusLineStart); next != std::string_view::npos;
       next = raw.find(kStatusLineStart, next + 1)) {
    if (next == 0 || raw[next - 1] == '\n') at = next;
  }
  return raw.substr(at);
}

// The path and query of an absolute URL: from the first "/" after its host on.
std::string_view PathAndQuery(std::string_view url) {
  const std::size_t host = url.find("://");
  if (host == std::string_view::npos) return {};
  const std::size_t path = url.find_first_of("/?", host + 3);
  return path == std::string_view::npos ? std::string_view("/") : url.substr(path);
}

// Whether a redirect from `from` to `to` moves the same request to another origin.
bool IsMove(const Text& from, const Text& to) {
  return !to.empty() && to != from && PathAndQuery(from) == PathAndQuery(to);
}

ResolverReply AskOnce(const Text& url) {
  VisitOptions options = ResolverRequestOptions();
  Text rawHeaders;
  options.returnedHeaders = &rawHeaders;
  ResolverReply reply;
  reply.url = url;
  options.bodyEnd = &reply.bodyEnd;
  options.noAnswerCause = &reply.noAnswer;
  reply.body = VisitWebPage(url, options);
  reply.httpStatus = FinalStatus(rawHeaders);
  reply.retryAfter = FinalHeaderValue(rawHeaders, "Retry-After");
  reply.location = FinalHeaderValue(rawHeaders, "Location");
  reply.contentType = FinalHeaderValue(rawHeaders, "Content-Type");
  return reply;
}

}  // namespace

bool IsRedirectStatus(int status) {
  return std::find(std::begin(kRedirectStatuses), std::end(kRedirectStatuses), status) !=
         std::end(kRedirectStatuses);
}

VisitOptions ResolverRequestOptions() {
  VisitOptions options;
  options.maxBodyBytes = kMaxAnswerBytes;
  options.timeLimit = kAnswerTimeLimit;
  options.noRedirect = true;
  options.unreadMediaType = kAudioTypes;
  return options;
}

ResolverReply AskResolver(const ResolverTemplate& resolver, std::int64_t songId, int bitRate) {
  ResolverReply reply = AskOnce(resolver.UrlFor(songId, bitRate));
  for (int moves = 0; moves < kMostMoves && IsRedirectStatus(reply.httpStatus); ++moves) {
    const Text target = ResolveUrlReference(reply.url, reply.location);
    if (!IsMove(reply.url, target)) break;
    reply = AskOnce(target);
  }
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
