#pragma once

#include <cstdint>
#include <string>

#include "base/text.h"
#include "commands/resolver_template.h"
#include "web/visit_web_page.h"

namespace velbrook {

// The limits of a resolver request: its answer is a small JSON object, an address or a redirect, and
// one larger or slower than these is no answer. Redirects are not followed (a redirect names the
// song's address), and an audio answer is left unread (it is the song itself, which the download
// fetches).
VisitOptions ResolverRequestOptions();

// What the resolver answered to one request.
struct ResolverReply {
  Text url;  // what was asked for: the resolver's address of the song, after its own moves
  Bytes body;
  int httpStatus = 0;       // the final status; 0 when no answer came
  std::string retryAfter;   // the final answer's Retry-After value as sent; empty when none
  std::string location;     // the final answer's Location value as sent; empty when none
  std::string contentType;  // the final answer's Content-Type value as sent; empty when none
  // How the answer ended: only a whole one is read. One past the bound of a resolver's answer has
  // an empty body, and so has an audio answer, which is left unread.
  BodyEnd bodyEnd = BodyEnd::kNoAnswer;
  NoAnswerCause noAnswer = NoAnswerCause::kNoConnection;  // why no answer came, if none did
};

// Asks `resolver` for the song `songId` at `bitRate`, within ResolverRequestOptions. A redirect to the
// very same path and query on another origin (http to https, another host) is the resolver's own
// move, not the song's address: it is followed, a few hops at most.
ResolverReply AskResolver(const ResolverTemplate& resolver, std::int64_t songId, int bitRate);

// Whether the status is a redirect whose Location names where the answer is: 301, 302, 303, 307, 308.
bool IsRedirectStatus(int status);

// The value of the header `name` in the final response of a raw header block, which may hold the
// blocks of several responses (redirects, "100 Continue"); empty when it has none.
std::string FinalHeaderValue(const std::string& rawHeaders, const std::string& name);

}  // namespace velbrook
