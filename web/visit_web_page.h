#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/text.h"

namespace velbrook {

inline constexpr int kMethodGet = 0;
inline constexpr int kMethodPost = 1;
inline constexpr int kMethodHead = 2;

// How the response body of a VisitWebPage call ended.
enum class BodyEnd {
  // All of it arrived: up to its length, its last chunk or the server's close.
  kWhole,
  // The transfer failed once the answer had begun: the connection broke, reset or stalled, the body
  // fell short of its length or of its last chunk, the time limit passed, or the process interrupted
  // its transfers. A body sent without length or chunks that breaks by an orderly close cannot be
  // told from a whole one.
  kBroken,
  // The body would pass `maxBodyBytes`.
  kPastBound,
  // No answer: the request was refused or could not be opened or sent, or nothing came back before
  // the connection failed. NoAnswerCause tells which.
  kNoAnswer,
  // The answer's Content-Type is the caller's `unreadMediaType`: the body was left unread.
  kLeftUnread,
};

// Why no answer came to a VisitWebPage call.
enum class NoAnswerCause {
  kNone,  // an answer came
  // Refused before anything was sent: a URL, host, header or cookie text that no request can carry,
  // or a scheme other than http and https.
  kRefused,
  // The host's name, or the proxy's, does not resolve.
  kNameNotResolved,
  // Anything else: no connection, a timeout, a failed TLS handshake, a connection that broke before
  // the answer's headers.
  kNoConnection,
};

// The optional arguments of VisitWebPage. Inputs are optionals, so the routine knows which ones the
// caller gave; the by-reference arguments are pointers, and a null pointer is an omitted argument,
// for which the routine uses scratch values the caller never sees.
struct VisitOptions {
  // kMethodGet, kMethodPost or kMethodHead; any other value sends a GET.
  std::optional<int> method = std::nullopt;
  // The body as text, used when `postBytes` is empty.
  std::optional<Text> postText = std::nullopt;
  // in/out. Supplying it, even empty, switches the library's own cookie handling off for the request
  // and on return replaces it by the merge of itself and the cookies the response set.
  Text* cookies = nullptr;
  // out: the cookies the response set, items name=value joined by "; "; without any space when
  // `cookies` is supplied.
  Text* returnedCookies = nullptr;
  // in/out: request header lines separated by "\r\n"; on return the whole header block as sent.
  Text* extraHeaders = nullptr;
  // out: the raw response headers, or 5000 spaces when there are none or they do not fit.
  Text* returnedHeaders = nullptr;
  // Returns a redirect's own body instead of following it.
  std::optional<bool> noRedirect = std::nullopt;
  // in/out: the body as bytes, ahead of `postText`; receives the bytes of `postText` when it is empty
  // and a body is sent.
  Bytes* postBytes = nullptr;
  // Proxy server ("HOST:PORT") for the session; empty connects directly.
  std::optional<Text> proxy = std::nullopt;
  // The most body bytes the request may hold: a body that would pass it gives the empty result,
  // like a failed request. Omitted: no limit but memory.
  std::optional<std::uint64_t> maxBodyBytes = std::nullopt;
  // An overall limit on the whole request, from the call to the body's last byte: past it the
  // result is empty. Omitted: only the connect, stall and low-speed limits of every transfer.
  std::optional<std::chrono::milliseconds> timeLimit = std::nullopt;
  // out: how the body ended, so that a caller can tell a whole answer from the part of one.
  BodyEnd* bodyEnd = nullptr;
  // out: why no answer came; kNone when one did.
  NoAnswerCause* noAnswerCause = nullptr;
  // A media type ("audio/mpeg"), or a family of them ("audio/*"), whose body is not read: when the
  // final answer's Content-Type names it (compared without letter case and parameters), the call
  // ends at the headers with an empty body and `bodyEnd` kLeftUnread. Omitted: every body is read.
  std::optional<Text> unreadMediaType = std::nullopt;
};

// One complete HTTP or HTTPS request in a session of its own, returning the response body whatever
// its status. Only its connection may serve a later call; cookies, headers and the rest never do. Empty when
// the session, the connection or the request cannot be opened; the by-reference arguments are then left as
// they were. Empty also, with the by-reference arguments filled as usual, when the body passes
// `maxBodyBytes`, the time limit passes, the process interrupts its transfers, or the body is of the
// `unreadMediaType`. `bodyEnd`, when given, always tells how the body ended, and `noAnswerCause` why
// no answer came.
Bytes VisitWebPage(const Text& url, const VisitOptions& options = {});

}  // namespace velbrook
