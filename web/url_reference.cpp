#include "web/url_reference.h"

#include <curl/curl.h>

#include <memory>

#include "web/internet_curl_handles.h"

namespace velbrook {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

}  // namespace

Text ResolveUrlReference(const Text& base, const Text& reference) {
  if (!inet::detail::EnsureCurlInitialised()) return {};
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  // Setting a URL over one that is there reads it as a reference relative to the one there.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), CURLU_URLENCODE) != CURLUE_OK) {
    return {};
  }
  char* resolved = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &resolved, 0) != CURLUE_OK) return {};
  const std::unique_ptr<char, CurlTextDeleter> owned(resolved);
  return Text(owned.get());
}

}  // namespace velbrook
