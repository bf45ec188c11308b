#include "commands/resolver_answer.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/ascii_text.h"
#include "commands/request_url.h"
#include "commands/response_status.h"
#include "commands/utf8_body.h"
#include "json/json_document.h"
#include "web/url_reference.h"

namespace velbrook {
namespace {

// Where a JSON answer may hold the media address, in the order they are looked at: the answer's own
// "url", then that of its "data" object, then that of the first object of its "data" array.
constexpr const char* kUrlPaths[] = {"url", "data.url", "data[0].url"};
constexpr std::string_view kWebPageTypes[] = {"text/html", "application/xhtml+xml"};
constexpr std::string_view kHttpSchemes[] = {"http://", "https://"};

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view WithoutBlanks(std::string_view text) {
  while (!text.empty() && IsJsonBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsJsonBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A body that is one absolute http(s) URL and nothing else but the blanks around it.
bool IsOneUrl(std::string_view body) {
  const bool http =
      std::any_of(std::begin(kHttpSchemes), std::end(kHttpSchemes), [body](std::string_view scheme) {
        return body.size() > scheme.size() && StartsWithIgnoringAsciiCase(body, scheme);
      });
  return http && std::none_of(body.begin(), body.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte <= 0x20 || byte == 0x7F;
         });
}

// The address that a whole answer's body names: the "url" of a JSON object in one of its shapes, or
// the body itself when it is one absolute URL; empty when it names none, nullopt when reading the
// JSON failed. The answer is JSON or an address, hence UTF-8 or ASCII.
std::optional<Text> AddressInBody(Bytes body, const JsonAnswerReader& readJson) {
  const Text text = TextOfUtf8Body(std::move(body));
  const std::string_view trimmed = WithoutBlanks(text);
  // Only an object holds one of the JSON shapes: anything else needs no engine.
  if (trimmed.starts_with('{')) {
    const std::optional<Text> named = readJson(text);
    if (!named) return std::nullopt;
    return UrlForRequest(*named);
  }
  if (IsOneUrl(trimmed)) return UrlForRequest(Text(trimmed));
  return Text();
}

ResolverOutcome Failure(SongFailure failure, ResolverContact contact = ResolverContact::kReached) {
  ResolverOutcome outcome;
  outcome.failure = failure;
  outcome.contact = contact;
  return outcome;
}

// Why a reply that names no media address fails its song.
ResolverOutcome FailureOf(const ResolverReply& reply, bool answered) {
  if (reply.httpStatus != 0 && !IsSuccessStatus(reply.httpStatus)) {
    ResolverOutcome outcome = Failure(SongFailure::kResolverFailed);
    outcome.httpStatus = reply.httpStatus;
    outcome.retryAfter = reply.retryAfter;
    return outcome;
  }
  switch (reply.bodyEnd) {
    // An answer past the size bound comes back as large however often it is asked for.
    case BodyEnd::kPastBound:
      return Failure(SongFailure::kResolverTooLarge);
    // One that broke off is a broken connection, however it was framed.
    case BodyEnd::kBroken:
      return Failure(SongFailure::kConnection);
    case BodyEnd::kNoAnswer:
      switch (ContactOf(reply)) {
        case ResolverContact::kNameNotResolved:
          return Failure(SongFailure::kResolverUnknownHost, ResolverContact::kNameNotResolved);
        case ResolverContact::kRefused:
          return Failure(SongFailure::kResolverRefused, ResolverContact::kRefused);
        default:
          return Failure(SongFailure::kResolverFailed, ResolverContact::kUnreachable);
      }
    default:
      break;
  }
  // An empty answer is no answer either.
  return Failure(answered ? SongFailure::kNoMediaAddress : SongFailure::kResolverFailed);
}

}  // namespace

ResolverContact ContactOf(const ResolverReply& reply) {
  if (reply.bodyEnd != BodyEnd::kNoAnswer) return ResolverContact::kReached;
  switch (reply.noAnswer) {
    case NoAnswerCause::kNameNotResolved:
      return ResolverContact::kNameNotResolved;
    case NoAnswerCause::kRefused:
      return ResolverContact::kRefused;
    default:
      return ResolverContact::kUnreachable;
  }
}

ResolverOutcome ReadResolverReply(ResolverReply reply, const JsonAnswerReader& readJson, bool serviceLink) {
  ResolverOutcome outcome;
  if (IsRedirectStatus(reply.httpStatus) && !reply.location.empty()) {
    outcome.mediaUrl = ResolveUrlReference(reply.url, reply.location);
  } else if (reply.bodyEnd == BodyEnd::kLeftUnread && IsSuccessStatus(reply.httpStatus)) {
    outcome.mediaUrl = reply.url;  // the song itself, which the download fetches
  } else if (reply.bodyEnd == BodyEnd::kWhole && !reply.body.empty()) {
    // Only a whole answer is read: the part of one that broke off may still parse.
    const std::optional<Text> named = AddressInBody(std::move(reply.body), readJson);
    if (!named) return Failure(SongFailure::kUnreadAnswer);
    outcome.mediaUrl = *named;
    if (outcome.mediaUrl.empty()) {
      outcome = FailureOf(reply, true);
      if (serviceLink && IsMembersPage(outcome.failure, reply.contentType)) {
        outcome.failure = SongFailure::kMembersOnly;
      }
    }
    return outcome;
  }
  if (outcome.mediaUrl.empty()) return FailureOf(reply, false);
  return outcome;
}

Text MediaUrlOfJson(JsonDocument& document, const Text& answer) {
  // An answer that is not JSON leaves the document null, and every path empty.
  (void)document.Parse(answer);
  for (const char* path : kUrlPaths) {
    if (document.GetType(path) == JsonType::kString) {
      Text url = document.GetText(path);
      if (!url.empty()) return url;
    }
  }
  return {};
}

bool IsMembersPage(SongFailure failure, std::string_view contentType) {
  if (failure != SongFailure::kNoMediaAddress && failure != SongFailure::kErrorPage &&
      failure != SongFailure::kHttpStatus) {
    return false;
  }
  const std::string_view type = TrimBlanksAndTabs(contentType.substr(0, contentType.find(';')));
  return std::any_of(std::begin(kWebPageTypes), std::end(kWebPageTypes),
                     [type](std::string_view page) { return EqualsIgnoringAsciiCase(type, page); });
}

}  // namespace velbrook
