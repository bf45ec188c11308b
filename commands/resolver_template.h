#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"

namespace velbrook {

// The bit rates, in kbit/s, that a resolver may be asked for; 999 asks for the best it has.
inline constexpr int kBitRates[] = {128, 192, 320, 999};
inline constexpr int kDefaultBitRate = 320;

// A song-URL resolver as a URL template: an http:// or https:// URL in which "{id}" stands for the
// song's id and "{br}" for the bit rate asked for. Each song's request is the template with its
// fields filled in.
class ResolverTemplate {
 public:
  // A template as a user writes it (UTF-8). nullopt, with what is wrong in `why`, for a scheme other
  // than http and https, a missing or malformed host (a user before it included), a blank or control
  // character, a "#", a brace that is no field, or no "{id}" at all. Characters beyond ASCII after
  // the host are kept percent-encoded.
  static std::optional<ResolverTemplate> FromText(std::string_view text, std::string* why);

  // What the setting resolver-host means: http://HOST/music/api.php?source=netease&types=url&id={id}.
  static ResolverTemplate ForHost(std::string_view host);

  // The service's own public song link on the playlist host, which redirects to the song: what a run
  // asks when no resolver is set.
  static ResolverTemplate ServiceLink(std::string_view playlistHost);

  // The request for the song `songId` (its exact decimal digits) at `bitRate`.
  Text UrlFor(std::int64_t songId, int bitRate) const;

  // The template as it stands, with its fields.
  const std::string& Pattern() const { return pattern_; }

  // Whether this is the service's own song link, which gives the songs that members only may play
  // as a web page.
  bool IsServiceLink() const { return serviceLink_; }

 private:
  ResolverTemplate(std::string pattern, bool serviceLink)
      : pattern_(std::move(pattern)), serviceLink_(serviceLink) {}

  std::string pattern_;  // ASCII
  bool serviceLink_ = false;
};

// The resolver that a run asks, and the bit rate that it asks for.
struct SongResolver {
  ResolverTemplate urlTemplate;
  int bitRate = kDefaultBitRate;
};

}  // namespace velbrook
