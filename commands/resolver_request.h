#pragma once

#include <cstdint>
#include <string>

#include "base/text.h"
#include "web/visit_web_page.h"

namespace velbrook {

// The member of a resolver's JSON answer that holds the song's media address.
inline constexpr char kMediaUrlMember[] = "url";

// The resolver's address for the song `songId`.
Text ResolverUrl(const Text& resolverHost, std::int64_t songId);

// The limits of a resolver request: its answer is a small JSON object, and one larger or slower than
// these is no answer.
VisitOptions ResolverRequestOptions();

// What the resolver answered to one request.
struct ResolverReply {
  Bytes body;
  int httpStatus = 0;      // the final status; 0 when no answer came
  std::string retryAfter;  // the final answer's Retry-After value as sent; empty when none
  // How the answer ended: only a whole one is read. One past the bound of a resolver's answer has
  // an empty body.
  BodyEnd bodyEnd = BodyEnd::kNoAnswer;
};

// Asks the resolver on `resolverHost` for the song `songId`, within ResolverRequestOptions.
ResolverReply AskResolver(const Text& resolverHost, std::int64_t songId);

// The value of the header `name` in the final response of a raw header block, which may hold the
// blocks of several responses (redirects, "100 Continue"); empty when it has none.
std::string FinalHeaderValue(const std::string& rawHeaders, const std::string& name);

}  // namespace velbrook
