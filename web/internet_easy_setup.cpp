#include "web/internet_easy_setup.h"

#include <algorithm>
#include <string>

#include "base/ascii_text.h"
#include "web/internet.h"
#include "web/internet_settings.h"

namespace velbrook::inet::detail {
namespace {

constexpr long kMillisecondsPerSecond = 1000;
// What curl receives from the socket at once: the size that the curl command line tool uses.
constexpr long kReceiveBufferBytes = 100 * 1024;

template <typename Visit>
void ForEachLine(std::string_view block, Visit visit) {
  while (!block.empty()) {
    const std::size_t end = block.find("\r\n");
    visit(block.substr(0, end));
    if (end == std::string_view::npos) break;
    block.remove_prefix(end + 2);
  }
}

// The caller's lines go out as given. Curl would add Accept, Expect, Content-Type and
// Accept-Encoding lines of its own; an empty "Name:" entry suppresses each one the caller lacks.
SlistPtr BuildHeaderList(const TransferSetup& setup, bool* ok) {
  SlistPtr list;
  auto append = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) {
      *ok = false;
      return;
    }
    (void)list.release();  // `grown` now owns the old nodes
    list.reset(grown);
  };
  ForEachLine(setup.headerBlock, [&](std::string_view line) {
    if (!line.empty()) append(std::string(line));
  });
  for (const char* name : {"Accept", "Expect", "Content-Type", "Accept-Encoding"}) {
    if (!BlockHasHeader(setup.headerBlock, name)) append(std::string(name) + ":");
  }
  return list;
}

bool ConfigureHttpMethod(CURL* easy, const TransferSetup& setup) {
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  const auto bodySize = static_cast<curl_off_t>(setup.body.size());
  if (setup.verb == "GET" && setup.body.empty()) {
    set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  } else if (setup.verb == "HEAD" && setup.body.empty()) {
    set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
  } else {
    // Curl drops the body of a HEAD it knows as such, so a HEAD with a body goes out as a custom
    // verb; the transfer then ends its response after the headers itself (TransferSetup::HeadOnly),
    // and its redirects are followed outside curl (head_redirects.h).
    set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, bodySize));
    set(curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, setup.body.c_str()));
    if (setup.verb != "POST") set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, setup.verb.c_str()));
  }
  return ok;
}

bool ConfigureProxy(CURL* easy, const TransferSetup& setup) {
  switch (setup.proxyMode) {
    case ProxyMode::kNone:
      // An empty proxy also overrides the proxy environment variables.
      return curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
    case ProxyMode::kEnvironment:
      return true;
    case ProxyMode::kGiven:
      // An empty no-proxy list keeps a no_proxy variable from bypassing the given proxy.
      return curl_easy_setopt(easy, CURLOPT_PROXY, setup.proxy.c_str()) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_NOPROXY, "") == CURLE_OK;
  }
  return false;
}

bool ConfigureHttp(CURL* easy, const TransferSetup& setup, SlistPtr* headers) {
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  // Strict scheme allow-list: a redirect can never reach a local file or another protocol.
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, setup.followRedirects ? 1L : 0L));
  set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)));
  set(curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                       setup.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  if (!setup.agent.empty()) set(curl_easy_setopt(easy, CURLOPT_USERAGENT, setup.agent.c_str()));
  // Curl never decodes: its decoder cannot tell a stream cut short from a whole one, and it holds all
  // that one read of the socket decodes to while the reader pauses. The transfer undoes the coding
  // itself as it is read (content_decoder.h).
  set(curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L));
  if (setup.cookies) {
    set(curl_easy_setopt(easy, CURLOPT_SHARE, setup.cookies->NativeShare()));
    set(curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""));  // turns the cookie engine on
  }
  if (!ok || !ConfigureHttpMethod(easy, setup)) return false;
  bool listOk = true;
  *headers = BuildHeaderList(setup, &listOk);
  return listOk && curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers->get()) == CURLE_OK;
}

bool ConfigureFtp(CURL* easy, const TransferSetup& setup) {
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp"));
  // Every FTP operation logs in on a control connection of its own, which closes when it ends.
  set(curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L));
  set(curl_easy_setopt(easy, CURLOPT_USERNAME, setup.user.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_PASSWORD, setup.password.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L));
  // Data connections are passive, to the address that the control connection reached, whatever
  // address the server names: a port that waited here for the server to connect back would take the
  // first connection from anywhere, and its bytes for the file.
  set(curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, 1L));
  // A server reply, the one to QUIT when a handle closes included, is waited for no longer than
  // the stall limit.
  set(curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                       std::max(1L, CurrentTimeouts().stallMs / kMillisecondsPerSecond)));
  if (setup.ftpNoBody) {
    set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
    set(curl_easy_setopt(easy, CURLOPT_FILETIME, 1L));  // makes curl ask for the size as well
  }
  if (setup.resumeFrom > 0) {
    set(curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(setup.resumeFrom)));
  }
  return ok;
}

}  // namespace

bool BlockHasHeader(std::string_view block, std::string_view name) {
  bool found = false;
  ForEachLine(block, [&](std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view lineName = line.substr(0, colon);
    while (!lineName.empty() && (lineName.back() == ' ' || lineName.back() == '\t')) {
      lineName.remove_suffix(1);
    }
    if (EqualsIgnoringAsciiCase(lineName, name)) found = true;
  });
  return found;
}

bool ConfigureEasy(CURL* easy, const TransferSetup& setup, SlistPtr* headers) {
  const Timeouts& timeouts = CurrentTimeouts();
  bool ok = true;
  auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_URL, setup.url.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  // An HTTP connection stays open for the next transfer to the same scheme, host, port and proxy
  // when its response was read to its end; curl reuses none idle for longer than this, and
  // remembers resolved names no longer either. Cookies, credentials and headers belong to the
  // transfer alone.
  const long keptAliveSeconds = std::max(1L, timeouts.keptAliveMs / kMillisecondsPerSecond);
  set(curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, keptAliveSeconds));
  set(curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, keptAliveSeconds));
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeouts.connectMs));
  // A server that trickles a byte now and then would otherwise hold a transfer for ever.
  set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, timeouts.lowSpeedBytesPerSecond));
  set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeouts.lowSpeedSeconds));
  // curl's default of 16 KiB per receive costs a wake-up and a socket read every 16 KiB; a large
  // download spends most of its time there.
  set(curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes));
  // The extra CA file replaces curl's bundle file only; the system's CA directory stays trusted.
  if (!ExtraCaFile().empty()) set(curl_easy_setopt(easy, CURLOPT_CAINFO, ExtraCaFile().c_str()));
  if (!ok || !ConfigureProxy(easy, setup)) return false;
  return setup.ftp ? ConfigureFtp(easy, setup) : ConfigureHttp(easy, setup, headers);
}

}  // namespace velbrook::inet::detail
