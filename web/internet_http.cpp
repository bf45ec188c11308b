/*
 * Carries out the public session, connection and request calls on the handle table and curl
 * transfers. Open makes a Session with a cookie store of its own. Connect hangs a Connection under
 * it, and HttpOpenRequest hangs a Request under that. A request's setup is filled from its URL,
 * the session and the flags, and a transfer is made from it when it is sent, or when a URL is
 * opened. The query calls read only a transfer that has started. ReadFile drains the body, and
 * CloseHandle closes a handle together with everything opened under it.
 */
#include <cstring>
#include <string>

#include "base/ascii_text.h"
#include "web/head_redirects.h"
#include "web/internet.h"
#include "web/internet_connection_pool.h"
#include "web/internet_curl_handles.h"
#include "web/internet_easy_setup.h"
#include "web/internet_handle_table.h"
#include "web/internet_url_policy.h"

namespace velbrook::inet {
namespace {

using detail::Connection;
using detail::Request;
using detail::Session;

constexpr int kDefaultHttpPort = 80;
constexpr int kDefaultHttpsPort = 443;

// "scheme://host:port" for a connection; a host with ':' is an IPv6 literal and gets brackets.
std::string Origin(const Connection& connection, bool secure) {
  const int port = connection.port > 0 ? connection.port : (secure ? kDefaultHttpsPort : kDefaultHttpPort);
  const bool ipv6 = connection.host.find(':') != std::string::npos;
  return std::string(secure ? "https://" : "http://") + (ipv6 ? "[" : "") + connection.host +
         (ipv6 ? "]" : "") + ":" + std::to_string(port);
}

Request* StartedRequest(Handle handle) {
  Request* request = detail::Find<Request>(handle);
  // An unsent request, or one whose transfer failed to start, counts as absent, so the queries
  // below report false, 0 or nullopt for it.
  return (request != nullptr && request->transfer && request->transfer->Started()) ? request : nullptr;
}

// Fills the parts of a request's setup that come from the session and the request flags.
void ApplySessionAndFlags(const Session& session, std::uint32_t flags, detail::TransferSetup* setup) {
  setup->agent = session.agent;
  // The setup's URL must already be set, because the proxy chosen below depends on its scheme.
  setup->followRedirects = (flags & kFlagNoAutoRedirect) == 0;
  setup->decodeContent = (flags & kFlagDecodeContent) != 0;
  // Without kFlagNoCookies, the request uses the session's cookie store, so cookies that one
  // response sets go out on later requests of the same session.
  if ((flags & kFlagNoCookies) == 0) setup->cookies = session.cookies;
  detail::ChooseProxy(session, detail::SchemeOf(setup->url), setup);
}

}  // namespace

namespace detail {

bool EnsureCurlInitialised() {
  // A function-local static runs curl_global_init once even when threads race here; a failure is
  // kept and never retried.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return initialised;
}

}  // namespace detail

bool GetConnectedState(std::uint32_t* flags) {
  if (flags == nullptr) return false;
  *flags = detail::EnvironmentNamesProxy() ? kConnectionProxy : 0;
  return true;
}

Handle Open(const Text& agent, std::uint32_t accessType, const Text& proxy, const Text& proxyBypass,
            std::uint32_t flags) {
  (void)proxyBypass;  // the callers always pass an empty bypass list
  (void)flags;        // no session flag changes anything here
  if (accessType != kOpenTypePreconfig && accessType != kOpenTypeDirect && accessType != kOpenTypeProxy &&
      accessType != kOpenTypePreconfigNoAutoproxy) {
    return 0;
  }
  auto session = std::make_unique<Session>();
  session->agent = agent;
  session->accessType = accessType;
  session->proxyList = proxy;
  session->cookies = detail::CookieStore::Create();
  // No session is made without a cookie store.
  if (!session->cookies) return 0;
  return detail::InsertHandle(0, std::move(session));
}

Handle Connect(Handle session, const Text& host, int port, const Text& user, const Text& password,
               std::uint32_t service, std::uint32_t flags) {
  (void)flags;  // no connection flag changes anything here
  if (detail::Find<Session>(session) == nullptr || !detail::HostFitsUrl(host)) return 0;
  if (service != kServiceHttp && service != kServiceFtp) return 0;
  // The user name and the password each go out on an FTP command line of their own.
  if (service == kServiceFtp && (!FitsOnOneLine(user) || !FitsOnOneLine(password))) return 0;
  auto connection = std::make_unique<Connection>();
  connection->session = session;
  connection->host = host;
  connection->port = port;
  connection->user = user;
  connection->password = password;
  connection->service = service;
  // An FTP connection logs in once at once, so bad credentials or an unreachable server fail
  // Connect itself rather than the first file call.
  if (service == kServiceFtp && !detail::FtpLogInWorks(*connection)) return 0;
  return detail::InsertHandle(session, std::move(connection));
}

Handle HttpOpenRequest(Handle connection, const Text& verb, const Text& objectName, const Text& version,
                       std::uint32_t flags) {
  const Connection* owner = detail::Find<Connection>(connection);
  if (owner == nullptr || owner->service != kServiceHttp) return 0;
  const Session* session = detail::Find<Session>(owner->session);
  if (session == nullptr) return 0;
  // An empty name gives "/", "index.html" gives "/index.html", and "/a" stays "/a".
  const std::string path = objectName.empty() ? "/" : (objectName[0] == '/' ? "" : "/") + objectName;
  const std::optional<std::string> url =
      detail::CheckedUrl(Origin(*owner, (flags & kFlagSecure) != 0) + path, {"http", "https"});
  if (!url) return 0;
  auto request = std::make_unique<Request>();
  request->session = owner->session;
  request->setup.url = *url;
  request->setup.verb = verb.empty() ? "GET" : verb;
  // Any version other than exactly "HTTP/1.0" goes out as HTTP/1.1.
  request->setup.http10 = version == "HTTP/1.0";
  ApplySessionAndFlags(*session, flags, &request->setup);
  return detail::InsertHandle(connection, std::move(request));
}

bool HttpSendRequest(Handle request, const char* headers, std::size_t headersLength, const void* body,
                     std::size_t bodyLength) {
  Request* target = detail::Find<Request>(request);
  // FTP file handles are Requests too and are refused here.
  if (target == nullptr || target->setup.ftp) return false;
  // Headers and body are copied with their given lengths, so neither needs a terminating zero.
  // Sending again replaces the setup's parts and the earlier transfer.
  target->setup.headerBlock = headers == nullptr ? std::string() : std::string(headers, headersLength);
  target->setup.body =
      body == nullptr ? std::string() : std::string(static_cast<const char*>(body), bodyLength);
  // Setups whose redirects curl cannot follow itself get a transfer that follows them outside
  // curl.
  target->transfer = detail::FollowsRedirectsItself(target->setup)
                         ? detail::StartFollowingRedirects(target->setup)
                         : detail::Transfer::Create(target->setup);
  return target->transfer && target->transfer->Start();
}

Handle OpenUrl(Handle session, const Text& url, const char* headers, std::size_t headersLength,
               std::uint32_t flags) {
  const Session* owner = detail::Find<Session>(session);
  const std::optional<std::string> checked = detail::CheckedUrl(url, {"http", "https"});
  if (owner == nullptr || !checked) return 0;
  auto request = std::make_unique<Request>();
  request->session = session;
  request->setup.url = *checked;
  request->setup.verb = "GET";
  request->setup.headerBlock = headers == nullptr ? std::string() : std::string(headers, headersLength);
  ApplySessionAndFlags(*owner, flags, &request->setup);
  request->transfer = detail::Transfer::Create(request->setup);
  // The transfer starts before the handle is registered, so a failed start leaves no handle
  // behind.
  if (!request->transfer || !request->transfer->Start()) return 0;
  return detail::InsertHandle(session, std::move(request));
}

bool HttpQueryRawHeaders(Handle request, char* buffer, std::uint32_t* bufferLength) {
  const Request* target = StartedRequest(request);
  if (target == nullptr || bufferLength == nullptr) return false;
  const std::string& headers = target->transfer->RawHeaders();
  if (headers.empty()) return false;
  // Headers of 120 bytes need 121. With a 100-byte buffer, *bufferLength becomes 121 and the call
  // fails; with enough room, 121 bytes are copied and 120 is reported, the zero not counted.
  const std::size_t needed = headers.size() + 1;  // with the terminating zero
  if (buffer == nullptr || *bufferLength < needed) {
    *bufferLength = static_cast<std::uint32_t>(needed);
    return false;
  }
  std::memcpy(buffer, headers.c_str(), needed);
  *bufferLength = static_cast<std::uint32_t>(headers.size());
  return true;
}

bool HttpQueryContentLength(Handle request, std::uint32_t* length) {
  const std::optional<std::uint64_t> announced = HttpAnnouncedLength(request);
  // A length above UINT32_MAX fails here; HttpAnnouncedLength gives the full 64-bit value.
  if (!announced || *announced > UINT32_MAX || length == nullptr) return false;
  *length = static_cast<std::uint32_t>(*announced);
  return true;
}

std::optional<std::uint64_t> HttpAnnouncedLength(Handle request) {
  const Request* target = StartedRequest(request);
  return target == nullptr ? std::nullopt : target->transfer->AnnouncedLength();
}

int HttpStatusCode(Handle request) {
  const Request* target = StartedRequest(request);
  return target == nullptr ? 0 : target->transfer->StatusCode();
}

bool HttpNameNotResolved(Handle request) {
  const Request* target = detail::Find<Request>(request);
  // No started transfer is required, since a name that does not resolve makes the start fail.
  return target != nullptr && target->transfer && target->transfer->NameNotResolved();
}

bool ReadFile(Handle handle, void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
  if (bytesRead == nullptr) return false;
  *bytesRead = 0;
  Request* target = detail::Find<Request>(handle);
  if (target == nullptr || buffer == nullptr) return false;
  // An FTP file whose transfer SetFilePointer did not create gets it here, at the first read. A
  // transfer that failed there stays, so the read fails.
  if (!target->transfer && target->setup.ftp) target->transfer = detail::Transfer::Create(target->setup);
  return target->transfer && target->transfer->Read(buffer, size, bytesRead);
}

bool CloseHandle(Handle handle) { return detail::CloseHandleTree(handle); }

bool SetRequestDeadline(Handle request, std::chrono::steady_clock::time_point deadline) {
  Request* target = detail::Find<Request>(request);
  // The deadline is read from the setup when the transfer is made, so it is taken only before
  // that. FTP handles take none.
  if (target == nullptr || target->setup.ftp || target->transfer) return false;
  target->setup.deadline = deadline;
  return true;
}

void CloseIdleConnections() { detail::CloseIdleMultis(); }

std::size_t OpenHandleCount() { return detail::HandleCount(); }

std::size_t PeakBufferedBytesForTesting(Handle handle) {
  const Request* target = detail::Find<Request>(handle);
  return (target == nullptr || !target->transfer) ? 0 : target->transfer->PeakBufferedBytes();
}

}  // namespace velbrook::inet
