/*
 * Builds synthetic playlist pages: an HTML head padded with filler lines, then each song array as
 * one-line JSON inside a hidden textarea. PlaylistPage joins HeadFiller and SongArrayJson.
 * SongJson writes one song, leaving out every member whose optional is unset, and ArtistJson
 * writes one artist. JsonString escapes all texts, and PageWithoutSongArray cuts the array out of
 * an empty playlist's page.
 */
#include "tests/support/playlist_page.h"

#include <cstdio>

namespace velbrook::test {
namespace {

// Only headroom for the reserve: the script line and the last filler line may push the head past
// the requested size.
constexpr std::size_t kHeadLineBytes = 100;

std::string HeadFiller(std::size_t bytes) {
  std::string head;
  head.reserve(bytes + kHeadLineBytes * 2);
  // The head holds array literals of its own, on lines without a textarea.
  head +=
      "<script>var nav = "
      "[{\"href\":\"/discover\",\"t\":\"发现音乐\"},{\"href\":\"/my\",\"t\":\"我的音乐\"}];</script>\n";
  // The loop stops once the size reaches bytes, so the head overshoots by less than one filler
  // line; a headBytes of 0 still yields the script line.
  for (int line = 0; head.size() < bytes; ++line) {
    head += ".m-" + std::to_string(line) +
            " { margin: 0 4px; padding: 2px; background: url(/img/sprite.png) no-repeat 0 -120px; }\n";
  }
  return head;
}

std::string ArtistJson(const FixtureArtist& artist, int index) {
  // Identifiers follow the artist's position within its song, so the second artist of every song
  // gets 1001.
  std::string json = "{\"id\":" + std::to_string(1000 + index);
  if (artist.name) json += ",\"name\":" + JsonString(*artist.name);
  json += ",\"tns\":[],\"alias\":[]}";
  return json;
}

std::string SongJson(const FixtureSong& song, std::size_t paddingBytes) {
  std::string json = "{";
  if (song.name) json += "\"name\":" + JsonString(*song.name) + ",";
  // Inserted as JSON source without quotes, so the text must already be a valid JSON value.
  if (song.id) json += "\"id\":" + *song.id + ",";
  json += "\"pst\":0,\"t\":0,";
  if (song.artists) {
    json += "\"artists\":[";
    for (std::size_t i = 0; i < song.artists->size(); ++i) {
      if (i > 0) json += ",";
      json += ArtistJson((*song.artists)[i], static_cast<int>(i));
    }
    json += "],";
  }
  json += "\"album\":" +
          song.albumJson.value_or(
              "{\"id\":3084335,\"name\":\"专辑\",\"picUrl\":\"http://p1.example/album.jpg\"}") +
          ",";
  if (song.no) json += "\"no\":" + *song.no + ",";
  json += "\"comment\":\"";
  // The padding is a "comment" string of paddingBytes 'x' characters; 0 gives "comment":"".
  json.append(paddingBytes, 'x');
  json += "\",\"duration\":" + song.duration.value_or("269000") + ",\"fee\":8,\"mvid\":0}";
  return json;
}

}  // namespace

FixtureSong FixtureSong::Of(std::int64_t id, std::string name, std::vector<std::string> artists) {
  // artists starts as an empty vector rather than nullopt, so a song made with no artist names
  // still carries "artists":[].
  FixtureSong song{std::to_string(id), std::move(name), std::vector<FixtureArtist>()};
  for (std::string& artist : artists) song.artists->push_back({std::move(artist)});
  return song;
}

std::string JsonString(const std::string& utf8) {
  std::string json = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // Only the quote and the backslash get a backslash; bytes 0x80 and above pass unchanged, which
    // keeps UTF-8 sequences whole.
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

std::string SongArrayJson(const std::vector<FixtureSong>& songs, std::size_t paddingBytesPerSong) {
  std::string json = "[";
  for (std::size_t i = 0; i < songs.size(); ++i) {
    if (i > 0) json += ",";
    json += SongJson(songs[i], paddingBytesPerSong);
  }
  return json + "]";
}

std::string PlaylistPage(const std::vector<FixtureSong>& songs, const PageOptions& options) {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>歌单 - 云端音乐</title>\n<style>\n";
  page += HeadFiller(options.headBytes);
  page += "</style>\n</head>\n<body>\n<div id=\"song-list-pre-cache\">\n";
  page += "<textarea id=\"song-list-pre-data\" style=\"display:none;\">";
  page += SongArrayJson(songs, options.paddingBytesPerSong);
  page += "</textarea>\n";
  // The second array goes in a textarea with an id of its own, after the first.
  if (options.secondArray) {
    page += "<textarea id=\"similar-songs\" style=\"display:none;\">";
    page += SongArrayJson(*options.secondArray, options.paddingBytesPerSong);
    page += "</textarea>\n";
  }
  page += "</div>\n<script src=\"/js/core.js\"></script>\n</body>\n</html>\n";
  return page;
}

std::string PageWithoutSongArray() {
  // With no songs the first textarea holds exactly "[]", and without a second array that is the
  // only match, so the replacement empties it.
  std::string page = PlaylistPage({});
  const std::string emptyArray = "[]</textarea>";
  page.replace(page.find(emptyArray), emptyArray.size(), "</textarea>");
  return page;
}

}  // namespace velbrook::test
