#include "commands/playlist_link.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/ascii_text.h"

namespace velbrook {
namespace {

constexpr std::size_t kMostIdDigits = 19;  // the signed 64-bit range
constexpr std::string_view kSchemes[] = {"http://", "https://"};
constexpr std::string_view kIdParameter = "id";
// Hosts whose links are short codes that their own server turns into the real link.
constexpr std::string_view kShortLinkHosts[] = {"163cn.tv", "163cn.link"};

// The last segment of a link's path, lower-case, and what it names.
struct RouteKind {
  std::string_view segment;
  LinkKind kind;
};
// A chart ("toplist") is a playlist of the service's own, under the same ids.
constexpr RouteKind kRouteKinds[] = {
    {"playlist", LinkKind::kPlaylist}, {"toplist", LinkKind::kPlaylist}, {"album", LinkKind::kAlbum},
    {"song", LinkKind::kSong},         {"artist", LinkKind::kArtist},    {"home", LinkKind::kUser},
    {"user", LinkKind::kUser},         {"djradio", LinkKind::kRadio},    {"radio", LinkKind::kRadio},
    {"program", LinkKind::kProgramme}, {"dj", LinkKind::kProgramme},     {"mv", LinkKind::kVideo},
    {"video", LinkKind::kVideo},
};

struct KindWords {
  LinkKind kind;
  const char* english;
  const char* chinese;  // UTF-8
};
constexpr KindWords kKindWords[] = {
    {LinkKind::kPlaylist, "a playlist", "歌单"},
    {LinkKind::kAlbum, "an album", "专辑"},
    {LinkKind::kSong, "a song", "单曲"},
    {LinkKind::kArtist, "an artist", "歌手"},
    {LinkKind::kUser, "a user's page", "用户主页"},
    {LinkKind::kRadio, "a radio station", "电台"},
    {LinkKind::kProgramme, "a radio programme", "电台节目"},
    {LinkKind::kVideo, "a video", "视频"},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Digits alone that a signed 64-bit id holds.
bool IsIdDigits(std::string_view text) {
  if (text.empty() || text.size() > kMostIdDigits || !std::all_of(text.begin(), text.end(), IsDigit)) {
    return false;
  }
  errno = 0;
  (void)std::strtoll(std::string(text).c_str(), nullptr, 10);
  return errno != ERANGE;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A byte that ends a link inside a share text: a blank, a control, a character beyond ASCII (the
// text around the link) or one that no URL holds as it is.
bool EndsLink(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte >= 0x7F || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
}

// The first http(s) link in the text, up to the first byte that ends it; empty when there is none.
std::string_view FirstLink(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const std::string_view scheme : kSchemes) {
      if (!StartsWithIgnoringAsciiCase(text.substr(at), scheme)) continue;
      std::size_t end = at + scheme.size();
      while (end < text.size() && !EndsLink(text[end])) ++end;
      return text.substr(at, end - at);
    }
  }
  return {};
}

// The value of the first query parameter called `name`; nullopt when there is none.
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name)
      return equals == pair.npos ? std::string_view() : pair.substr(equals + 1);
    query.remove_prefix(std::min(end + 1, query.size()));
  }
  return std::nullopt;
}

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// What an http(s) link names. The service's web pages keep their route in the fragment
// ("/#/playlist?id=1"), which then counts in place of the path and query.
PlaylistLink ReadLink(std::string_view link) {
  const std::size_t afterScheme = link.find("://") + 3;
  const std::size_t hostEnd = std::min(link.find_first_of("/?#", afterScheme), link.size());
  const std::string host = LowerAscii(link.substr(afterScheme, hostEnd - afterScheme));
  for (const std::string_view shortHost : kShortLinkHosts) {
    // Compared in place: GCC 12's optimiser warns of an overlapping copy in "." + name.
    const bool below = host.size() > shortHost.size() && host.ends_with(shortHost) &&
                       host[host.size() - shortHost.size() - 1] == '.';
    if (host == shortHost || below) return {LinkKind::kShortLink, {}};
  }
  std::string_view route = link.substr(hostEnd);
  const std::size_t hash = route.find('#');
  if (hash != std::string_view::npos) {
    const std::string_view fragment = route.substr(hash + 1);
    route = fragment.starts_with('/') ? fragment : route.substr(0, hash);
  }
  const std::size_t question = std::min(route.find('?'), route.size());
  std::string_view path = route.substr(0, question);
  const std::string_view query = route.substr(std::min(question + 1, route.size()));
  while (path.ends_with('/')) path.remove_suffix(1);
  const std::string segment = LowerAscii(path.substr(path.rfind('/') + 1));
  for (const RouteKind& known : kRouteKinds) {
    if (segment != known.segment) continue;
    const std::optional<std::string_view> id = QueryValue(query, kIdParameter);
    if (known.kind != LinkKind::kPlaylist) return {known.kind, {}};
    if (id && IsIdDigits(*id)) return {LinkKind::kPlaylist, std::string(*id)};
    break;  // a playlist's link without a playlist's id
  }
  return {LinkKind::kOtherLink, {}};
}

const KindWords* WordsOf(LinkKind kind) {
  for (const KindWords& words : kKindWords) {
    if (words.kind == kind) return &words;
  }
  return nullptr;
}

}  // namespace

PlaylistLink ReadPlaylistLink(std::string_view text) {
  text = Trimmed(text);
  if (IsIdDigits(text)) return {LinkKind::kPlaylist, std::string(text)};
  const std::string_view link = FirstLink(text);
  if (link.empty()) return {};
  return ReadLink(link);
}

std::string LinkKindName(LinkKind kind) {
  if (const KindWords* words = WordsOf(kind)) return words->english;
  if (kind == LinkKind::kShortLink) return "a short link";
  return "nothing that Velbrook knows";
}

std::string RefusedLinkMessage(LinkKind kind) {
  if (const KindWords* words = WordsOf(kind))
    return std::string("这是") + words->chinese + "的链接，不是歌单";
  if (kind == LinkKind::kShortLink) return "短链接：请先在浏览器中打开，再粘贴歌单的链接";
  if (kind == LinkKind::kOtherLink) return "这个链接不是歌单的链接";
  return "请输入歌单ID或歌单链接";
}

}  // namespace velbrook
