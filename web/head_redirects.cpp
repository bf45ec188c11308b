/*
 * Follows HTTP redirects one transfer at a time for the requests that curl cannot follow itself.
 * StartFollowingRedirects loops over hops. Each hop starts a Transfer from the current setup and
 * stops on a status that is not a redirect or on a missing Location. Otherwise it resolves
 * Location against the current URL and accepts only http and https. Before the next hop it strips
 * the Cookie and Authorization lines when the origin changes, and clears the body unless the
 * status is 307 or 308. The setup is taken by value and rewritten hop by hop.
 */
#include "web/head_redirects.h"

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii_text.h"
#include "web/internet.h"
#include "web/internet_curl_handles.h"
#include "web/internet_url_policy.h"

namespace velbrook::inet::detail {
namespace {

constexpr int kMovedPermanently = 301;
constexpr int kFound = 302;
constexpr int kSeeOther = 303;
constexpr int kTemporaryRedirect = 307;
constexpr int kPermanentRedirect = 308;

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

bool IsFollowed(int status) {
  return status == kMovedPermanently || status == kFound || status == kSeeOther ||
         status == kTemporaryRedirect || status == kPermanentRedirect;
}

// Gives an empty string when curl cannot give the part, which the callers treat as failure.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
  std::string copy = text;
  curl_free(text);
  return copy;
}

// Where the redirect of a response to `from` leads: its Location, relative ones resolved as curl does.
std::optional<std::string> RedirectTarget(const std::string& from, const Transfer& transfer) {
  const std::optional<std::string_view> location = BlockHeaderValue(transfer.RawHeaders(), "Location");
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  // The base URL is set first so that a relative Location such as "/b" resolves against it; any
  // failure gives nullopt.
  if (!location || location->empty() || !url ||
      curl_url_set(url.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, std::string(*location).c_str(), CURLU_ALLOW_SPACE) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  std::string target = UrlPart(url.get(), CURLUPART_URL);
  return target.empty() ? std::nullopt : std::optional<std::string>(target);
}

// Scheme, host and port, which say whether a redirect leaves the origin of the request.
std::string OriginOf(const std::string& address) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) != CURLUE_OK) return {};
  std::string host = UrlPart(url.get(), CURLUPART_HOST);
  for (char& c : host) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return UrlPart(url.get(), CURLUPART_SCHEME) + "://" + host + ":" +
         UrlPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// The header block without the lines that carry credentials, which another origin must not see.
std::string WithoutCredentials(std::string_view block) {
  std::string kept;
  while (!block.empty()) {
    const std::size_t end = block.find("\r\n");
    const std::string_view line = block.substr(0, end);
    block.remove_prefix(end == std::string_view::npos ? block.size() : end + 2);
    // A line with no colon is compared whole as its name, and so it is kept.
    const std::string_view name = TrimBlanksAndTabs(line.substr(0, line.find(':')));
    if (EqualsIgnoringAsciiCase(name, "Cookie") || EqualsIgnoringAsciiCase(name, "Authorization")) continue;
    if (!kept.empty()) kept += "\r\n";
    kept += line;
  }
  return kept;
}

}  // namespace

bool FollowsRedirectsItself(const TransferSetup& setup) {
  return setup.HeadOnly() && !setup.body.empty() && setup.followRedirects;
}

std::unique_ptr<Transfer> StartFollowingRedirects(TransferSetup setup) {
  // Turned off so that each hop's redirect reaches this loop rather than being followed by curl.
  setup.followRedirects = false;
  for (int hop = 0;; ++hop) {
    std::unique_ptr<Transfer> transfer = Transfer::Create(setup);
    if (!transfer || !transfer->Start()) return transfer;
    const int status = transfer->StatusCode();
    if (!IsFollowed(status) || !BlockHeaderValue(transfer->RawHeaders(), "Location")) return transfer;
    const std::optional<std::string> next = RedirectTarget(setup.url, *transfer);
    const std::optional<std::string> checked = next ? CheckedUrl(*next, {"http", "https"}) : std::nullopt;
    // Hop 0 is the first request, so with kMaxRedirects at 10 a redirect seen at hop 10 gives null
    // after ten have been followed.
    if (hop == kMaxRedirects || !checked) return nullptr;
    // setup.url still holds the previous hop's URL here, so each hop is compared with the one
    // before it, and lines once dropped stay dropped.
    if (OriginOf(*checked) != OriginOf(setup.url)) setup.headerBlock = WithoutCredentials(setup.headerBlock);
    // As curl does with a POST: the others turn the request into one without a body.
    if (status != kTemporaryRedirect && status != kPermanentRedirect) setup.body.clear();
    setup.url = *checked;
  }
}

}  // namespace velbrook::inet::detail
