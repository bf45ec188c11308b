/*
 * Turns a user's resolver URL into a checked ASCII pattern and fills its {id} and {br} fields for
 * each song. FromText rejects blanks and control characters, picks the scheme, checks the host
 * with IsHostSetting, then hands the rest to CheckedRest, which checks the braces and
 * percent-encodes bytes from 0x80 up. ForHost and ServiceLink build their patterns directly,
 * without those checks. UrlFor then walks the stored pattern once, putting the song's decimal id
 * or bit rate in place of each field.
 */
#include "commands/resolver_template.h"

#include <string>

#include "base/ascii_text.h"
#include "commands/host_setting.h"

namespace velbrook {
namespace {

constexpr std::string_view kIdField = "{id}";
constexpr std::string_view kBitRateField = "{br}";
constexpr std::string_view kSchemes[] = {"http://", "https://"};
constexpr char kHostResolverPath[] = "/music/api.php?source=netease&types=url&id={id}";
constexpr char kServiceLinkPath[] = "/song/media/outer/url?id={id}.mp3";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstNonAscii = 0x80;

// The part after the host: the path and query, with its fields checked and its characters beyond
// ASCII percent-encoded. nullopt, with `why`, when it holds what no template may.
std::optional<std::string> CheckedRest(std::string_view rest, std::string* why) {
  std::string checked;
  bool hasId = false;
  for (std::size_t at = 0; at < rest.size(); ++at) {
    const char c = rest[at];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '{') {
      // Both field names are four characters long, so one substring of kIdField's length serves
      // for either; near the end of the text it is shorter and matches neither.
      const std::string_view field = rest.substr(at, kIdField.size());
      if (field != kIdField && field != kBitRateField) {
        // The message quotes from the brace up to the next "}", or to the end when none follows: a
        // path holding {name} is quoted as "{name}".
        const std::size_t close = rest.find('}', at);
        *why = "holds \"" + std::string(rest.substr(at, close == rest.npos ? rest.npos : close - at + 1)) +
               "\", which is no field (the fields are {id} and {br})";
        return std::nullopt;
      }
      hasId = hasId || field == kIdField;
      checked += field;
      // Skips the rest of the field; the loop's own increment then steps past its last character.
      at += field.size() - 1;
    } else if (c == '}') {
      *why = "holds a \"}\" that closes no field";
      return std::nullopt;
    } else if (c == '#') {
      *why = "holds a \"#\", whose part no request sends";
      return std::nullopt;
    } else if (byte >= kFirstNonAscii) {
      checked += '%';
      // Each byte of a multi-byte UTF-8 character is encoded on its own: é, the bytes 0xC3 0xA9,
      // becomes %C3%A9.
      checked += kHexDigits[byte >> 4];
      checked += kHexDigits[byte & 0xF];
    } else {
      checked += c;
    }
  }
  if (!hasId) {
    *why = "holds no {id}, so every song would get the same address";
    return std::nullopt;
  }
  return checked;
}

}  // namespace

std::optional<ResolverTemplate> ResolverTemplate::FromText(std::string_view text, std::string* why) {
  std::string scratch;
  // A caller that wants no reason still needs a place for CheckedRest and the messages below to
  // write to.
  if (why == nullptr) why = &scratch;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Any space, tab or control byte anywhere fails the whole text before the scheme is looked at;
    // bytes from 0x80 up pass this check.
    if (byte <= kSpace || byte == kDelete) {
      *why = "holds a blank or a control character";
      return std::nullopt;
    }
  }
  std::string pattern;
  for (const std::string_view scheme : kSchemes) {
    if (StartsWithIgnoringAsciiCase(text, scheme)) pattern = scheme;
  }
  if (pattern.empty()) {
    *why = "is not an http:// or https:// URL";
    return std::nullopt;
  }
  const std::string_view afterScheme = text.substr(pattern.size());
  // The host ends at the first "/", "?" or "#", or else at the end of the text; a "#" found here
  // is then refused by CheckedRest.
  const std::size_t hostEnd = std::min(afterScheme.find_first_of("/?#"), afterScheme.size());
  const std::string_view host = afterScheme.substr(0, hostEnd);
  if (!IsHostSetting(host)) {
    *why = "names no host after " + pattern + " (a host name or address, an optional :PORT, nothing else)";
    return std::nullopt;
  }
  const std::optional<std::string> rest = CheckedRest(afterScheme.substr(hostEnd), why);
  if (!rest) return std::nullopt;
  // A query straight after the host gets the root path that a request line needs before it.
  return ResolverTemplate(pattern + std::string(host) + (rest->starts_with('?') ? "/" : "") + *rest, false);
}

ResolverTemplate ResolverTemplate::ForHost(std::string_view host) {
  return ResolverTemplate("http://" + std::string(host) + kHostResolverPath, false);
}

ResolverTemplate ResolverTemplate::ServiceLink(std::string_view playlistHost) {
  return ResolverTemplate("http://" + std::string(playlistHost) + kServiceLinkPath, true);
}

Text ResolverTemplate::UrlFor(std::int64_t songId, int bitRate) const {
  const std::string id = std::to_string(songId);
  const std::string rate = std::to_string(bitRate);
  Text url;
  url.reserve(pattern_.size() + id.size());
  for (std::size_t at = 0; at < pattern_.size(); ++at) {
    const std::string_view rest = std::string_view(pattern_).substr(at);
    // Fields are matched on the stored pattern, and every occurrence is filled: a pattern with two
    // {id} fields gets the id at both.
    if (rest.starts_with(kIdField)) {
      url += id;
      at += kIdField.size() - 1;
    } else if (rest.starts_with(kBitRateField)) {
      url += rate;
      at += kBitRateField.size() - 1;
    } else {
      url += pattern_[at];
    }
  }
  return url;
}

}  // namespace velbrook
