/*
 * Gives album pictures by address through a per-run cache. Picture looks in kept_ first and calls
 * Fetch only on a miss. Fetch counts a request only when the address yields a request URL.
 */
#include "commands/album_pictures.h"

#include <chrono>

#include "commands/request_url.h"
#include "commands/response_status.h"
#include "commands/song_tag.h"
#include "web/visit_web_page.h"

namespace velbrook {
namespace {

constexpr std::chrono::milliseconds kPictureTimeLimit = std::chrono::seconds(30);

}  // namespace

Bytes AlbumPictures::Picture(const Text& url) {
  if (url.empty()) return {};
  if (const auto kept = kept_.find(url); kept != kept_.end()) return kept->second;
  Bytes picture = Fetch(url);
  // An empty result has size 0 and always fits, so an address that gave no picture is kept too and
  // is never fetched again.
  if (keptBytes_ + picture.size() <= kMaxKeptBytes) {
    keptBytes_ += picture.size();
    kept_.emplace(url, picture);
  }
  return picture;
}

Bytes AlbumPictures::Fetch(const Text& url) {
  const Text requestUrl = UrlForRequest(url);
  // An address that UrlForRequest cannot turn into a request gives nothing and adds no request.
  if (requestUrl.empty()) return {};
  ++requests_;
  Text rawHeaders;
  VisitOptions options;
  options.returnedHeaders = &rawHeaders;
  options.maxBodyBytes = kMaxPictureBytes;
  options.timeLimit = kPictureTimeLimit;
  Bytes body = VisitWebPage(requestUrl, options);
  // Both the status and the body's picture type must pass, or the body is dropped.
  if (!IsSuccessStatus(FinalStatus(rawHeaders)) || PictureMimeType(body) == nullptr) return {};
  return body;
}

}  // namespace velbrook
