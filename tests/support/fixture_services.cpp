/*
 * Implements FixtureServices and the sample playlist data that tests and demos serve with it. The
 * constructor registers the resolver's handler, which runs on the server's thread; test code
 * scripts answers through AnswerResolver, so the shared answer map is read and written under
 * `mutex_`. The sample songs come from a fixed table and a list of album names, and each song has
 * a track number and an album index. Serving the sample playlist publishes the page, per-song MPEG
 * audio, zlib-compressed PNG covers built here and a redirect route on the playlist site.
 */
#include "tests/support/fixture_services.h"

#include <utility>

#include <zlib.h>

#include "tests/commands/song_files.h"
#include "tests/support/encoding.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

// Registered with HandlePrefix, so any query string after the path reaches ResolverAnswer.
constexpr char kResolverPath[] = "/music/api.php";

constexpr char kServiceLinkPath[] = "/song/media/outer/url";
// Covers live at "/covers/N.png", where N is the album index plus 1.
constexpr char kCoverPrefix[] = "/covers/";
// A sample song gets 150 + id % 100 frames, so songs differ in length: 186016 gives 166 frames.
constexpr std::size_t kSampleFramesBase = 150;
constexpr std::int64_t kSampleFramesSpread = 100;

struct SampleSong {
  std::int64_t id;
  const char* name;
  std::vector<std::string> artists;
  // The album index is also used, plus 1, as the album's JSON id and in its cover file name.
  int album;  // its index in SampleAlbums()
  // Becomes FixtureSong::no when a cover origin is given.
  int track;
};

const std::vector<SampleSong>& SampleTable() {
  // The ids include 2147483649, which is beyond the signed 32-bit range.
  static const std::vector<SampleSong> table = {
      {186016, "晴天", {"周杰伦"}, 0, 3},
      {66282, "十年", {"陈奕迅"}, 1, 1},
      {449818741, "光年之外", {"邓紫棋"}, 1, 2},
      {386538, "倔强 🎸", {"五月天"}, 2, 4},
      {26305527, "江南 (Live)", {"林俊杰", "阿信"}, 2, 7},
      {28111222, "Saman", {"Ólafur Arnalds"}, 1, 5},
      {2147483649, "𠮷野家之歌", {"黃品源"}, 2, 1},
      {1469311, "Bohemian Rhapsody", {"Queen"}, 0, 11},
  };
  return table;
}

const std::vector<std::string>& SampleAlbums() {
  static const std::vector<std::string> albums = {"叶惠美", "示范专辑 Vol. 1", "Live 2006"};
  return albums;
}

// A PNG chunk: its length, type, data and the CRC of type and data.
std::string PngChunk(const std::string& type, const std::string& data) {
  const auto bigEndian = [](std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
  };
  // The chunk CRC covers the type and the data but not the length field.
  const std::string typed = type + data;
  const auto crc = static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
  return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(crc);
}

// A real picture of an album, which players show: a square of two colours that blend from corner to
// corner, its colours drawn from the album's number.
std::string CoverPng(int album) {
  constexpr std::uint32_t kSide = 240;
  std::string raw;
  for (std::uint32_t y = 0; y < kSide; ++y) {
    // PNG scanlines each begin with a filter-type byte.
    raw += '\0';  // no filter
    for (std::uint32_t x = 0; x < kSide; ++x) {
      // Runs from 0 at the top-left to 478 * 255 / 480 = 253 at the bottom-right, using integer
      // division.
      const std::uint32_t blend = (x + y) * 255 / (2 * kSide);
      raw += static_cast<char>((album * 90 + blend) % 256);
      raw += static_cast<char>(255 - blend);
      raw += static_cast<char>((album * 40 + 128) % 256);
    }
  }
  // compressBound gives the worst-case size; after compressing, the string is cut to the size
  // actually used.
  uLongf packedBytes = ::compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedBytes, '\0');
  if (::compress(reinterpret_cast<Bytef*>(packed.data()), &packedBytes,
                 reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())) != Z_OK) {
    // On a compression failure the cover is an empty string.
    return {};
  }
  packed.resize(packedBytes);
  // 240 x 240, 8 bits per sample, RGB, no interlace.
  const std::string header("\0\0\0\xF0\0\0\0\xF0\x08\x02\0\0\0", 13);
  // Signature first, then IHDR, then the image data, then an empty IEND chunk.
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", packed) +
         PngChunk("IEND", "");
}

}  // namespace

// The handler captures `this`, so the object must outlive the resolver server's thread; the
// servers are members and go down with it.
FixtureServices::FixtureServices() {
  resolver.HandlePrefix(kResolverPath, [this](const test_support::RecordedRequest& request) {
    return ResolverAnswer(request);
  });
}

// True only when all three servers are up.
bool FixtureServices::Started() const {
  return playlistSite.Started() && resolver.Started() && media.Started();
}

void FixtureServices::ServePlaylist(const std::string& playlistId, std::string page) {
  playlistSite.Handle("/playlist",
                      [playlistId, page = std::move(page)](const test_support::RecordedRequest& request) {
                        // Any other or missing id gets the not-found page, even though the path
                        // matches.
                        if (request.QueryParam("id").value_or("") != playlistId)
                          return test_support::NotFoundHtml();
                        return test_support::HtmlResponse(page);
                      });
}

void FixtureServices::ServeSong(std::int64_t songId, test_support::Response response) {
  media.Serve("/songs/" + std::to_string(songId) + ".mp3", std::move(response));
}

// Same path that ServeSong registers and that ResolverAnswer's default points to.
std::string FixtureServices::MediaUrl(std::int64_t songId) const {
  return media.Url("/songs/" + std::to_string(songId) + ".mp3");
}

// Keyed by the decimal text of the id, which is the form ResolverAnswer looks up; a later call
// replaces an earlier answer.
void FixtureServices::AnswerResolver(std::int64_t songId, test_support::Response response) {
  const std::lock_guard lock(mutex_);
  resolverAnswers_.insert_or_assign(std::to_string(songId), std::move(response));
}

// Returns a copy of the scripted answer, so the same answer can be given to repeated requests. The
// lock is released before the default answer is built.
test_support::Response FixtureServices::ResolverAnswer(const test_support::RecordedRequest& request) {
  const std::string id = request.QueryParam("id").value_or("");
  {
    const std::lock_guard lock(mutex_);
    const auto found = resolverAnswers_.find(id);
    if (found != resolverAnswers_.end()) return found->second;
  }
  return test_support::JsonResponse("{\"id\":" + id +
                                    ",\"url\":" + JsonString(media.Url("/songs/" + id + ".mp3")) +
                                    ",\"br\":320000,\"size\":0}");
}

std::vector<std::string> FixtureServices::ResolverIds() const {
  std::vector<std::string> ids;
  for (const test_support::RecordedRequest& request : resolver.Requests()) {
    // Records "(none)" for a request that has no id parameter, so the list keeps one entry per
    // request.
    ids.push_back(request.QueryParam("id").value_or("(none)"));
  }
  return ids;
}

std::vector<std::string> FixtureServices::PlaylistPagesAsked() const {
  std::vector<std::string> pages;
  for (const test_support::RecordedRequest& request : playlistSite.Requests()) {
    // Filters on the target's prefix, so the service song link and any other paths on the site are
    // left out.
    if (request.target.starts_with("/playlist?")) pages.push_back(request.target);
  }
  return pages;
}

void FixtureServices::ClearRequests() {
  playlistSite.ClearRequests();
  resolver.ClearRequests();
  media.ClearRequests();
}

std::vector<FixtureSong> SampleSongs(const std::string& coverOrigin) {
  std::vector<FixtureSong> songs;
  for (const SampleSong& song : SampleTable()) {
    songs.push_back(FixtureSong::Of(song.id, song.name, song.artists));
    // Without a cover origin, the songs keep only what FixtureSong::Of gives them: no album JSON
    // and no track number.
    if (coverOrigin.empty()) continue;
    songs.back().albumJson =
        "{\"id\":" + std::to_string(song.album + 1) +
        ",\"name\":" + JsonString(SampleAlbums()[static_cast<std::size_t>(song.album)]) +
        ",\"picUrl\":" + JsonString(coverOrigin + kCoverPrefix + std::to_string(song.album + 1) + ".png") +
        "}";
    songs.back().no = std::to_string(song.track);
  }
  return songs;
}

std::string SampleMediaBytes(std::int64_t songId) {
  return MpegAudio(kSampleFramesBase + static_cast<std::size_t>(songId % kSampleFramesSpread));
}

void ServeSamplePlaylist(FixtureServices& services, std::size_t pieceBytes, int pieceDelayMs) {
  services.ServePlaylist(kSamplePlaylistId, PlaylistPage(SampleSongs(services.media.Origin())));
  for (const SampleSong& song : SampleTable()) {
    // Pacing applies to song media only; covers are served unpaced.
    test_support::Response response = test_support::OkResponse(SampleMediaBytes(song.id), "audio/mpeg");
    response.pieceBytes = pieceBytes;
    response.pieceDelay = std::chrono::milliseconds(pieceDelayMs);
    services.ServeSong(song.id, std::move(response));
  }
  for (std::size_t album = 0; album < SampleAlbums().size(); ++album) {
    services.media.Serve(kCoverPrefix + std::to_string(album + 1) + ".png",
                         test_support::OkResponse(CoverPng(static_cast<int>(album)), "image/png"));
  }
  // The service's own song link, which a program without a resolver asks: a redirect to the song.
  services.playlistSite.Handle(
      kServiceLinkPath, [media = services.media.Origin()](const test_support::RecordedRequest& request) {
        std::string id = request.QueryParam("id").value_or("");
        // Drops everything from the first dot on, so "186016.mp3" becomes "186016". With no dot,
        // find returns npos and substr keeps the whole id.
        id = id.substr(0, id.find('.'));
        return test_support::Redirect(media + "/songs/" + id + ".mp3");
      });
}

}  // namespace velbrook::test
