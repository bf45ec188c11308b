#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "commands/resolver_request.h"
#include "commands/song_result.h"
#include "download/file_downloader.h"

namespace velbrook {

class JsonDocument;

// How a song's request to the resolver went, as far as the resolver's own working is concerned.
enum class ResolverContact {
  kReached,          // an answer came, whatever it said
  kUnreachable,      // no answer: no connection, a timeout, a connection that broke before the answer
  kNameNotResolved,  // the resolver's host name does not resolve
  kRefused,          // the resolver's address is no request that can be made
};

// What a resolver's reply comes to for its song.
struct ResolverOutcome {
  // The song's media address (the resolver's own, when the reply is the song itself); empty when the
  // reply gives none.
  Text mediaUrl;
  SongFailure failure = SongFailure::kNone;  // why there is no media address
  int httpStatus = 0;                        // the resolver's status, with kResolverFailed
  std::string retryAfter;                    // the failing answer's Retry-After, as sent
  ResolverContact contact = ResolverContact::kReached;
};

// Reads the media address out of a JSON answer (UTF-8 as GB18030 text) on the thread of the engine;
// the empty text when it names none, nullopt when the reading itself failed.
using JsonAnswerReader = std::function<std::optional<Text>(Text answer)>;

// Whether the reply's request reached the resolver, and if not, why.
ResolverContact ContactOf(const ResolverReply& reply);

// The media address that a resolver's reply gives, from what arrived, in this order: a redirect's
// Location (read against the resolver's address); the song itself, an audio answer with a success
// status, at the resolver's address; the "url" string of a JSON object, or of its "data" object, or
// of the first object of its "data" array (through `readJson`); a body that is one absolute http(s)
// URL with blanks around it. A null or empty "url" names nothing. Without an address, the failure: a
// status outside 2xx, an answer past its bound, one that broke off, none at all, or none of these
// shapes. `serviceLink` tells that the resolver is the service's own song link, whose web page in
// place of an address is kMembersOnly.
ResolverOutcome ReadResolverReply(ResolverReply reply, const JsonAnswerReader& readJson, bool serviceLink);

// The media address that the JSON `answer` names in one of the shapes that ReadResolverReply takes,
// read with `document`; the empty text when it names none.
Text MediaUrlOfJson(JsonDocument& document, const Text& answer);

// Whether a song's failure, with the Content-Type of the answer that failed it, is the web page that
// the service's own song link leads to for a song that members only may play: an answer or a
// download that found a web page (text/html, application/xhtml+xml) in place of the song, whatever
// its status.
bool IsMembersPage(SongFailure failure, std::string_view contentType);

}  // namespace velbrook
