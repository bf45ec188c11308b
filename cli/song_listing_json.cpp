#include "cli/song_listing_json.h"

#include <cstdio>

#include "base/code_page.h"
#include "commands/song_file_name.h"

namespace velbrook {
namespace {

std::string UnicodeEscape(unsigned value) {
  char escaped[8];
  (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", value);
  return escaped;
}

std::string TextLiteral(const Text& text) { return JsonStringLiteral(TextToUtf8(text)); }

std::string LiteralOrNull(const Text& text) { return text.empty() ? "null" : TextLiteral(text); }

}  // namespace

std::string JsonStringLiteral(const std::string& utf8) {
  std::string json = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // At the end of the string, next is 0. That is outside 0x80..0x9F, so a final lone 0xC2 is
    // copied unchanged.
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte == '\n') {
      json += "\\n";
    } else if (byte == '\t') {
      json += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      json += UnicodeEscape(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      json += UnicodeEscape(next);  // a C1 control character
      ++i;
    } else {
      // Every other byte is copied as it is, including each byte of multibyte UTF-8 sequences.
      json += static_cast<char>(byte);
    }
  }
  return json + "\"";
}

std::string SongListingJson(const std::vector<SongRecord>& records, const std::vector<Text>& lines,
                            const std::vector<Text>& files) {
  std::string json = "[";
  // The loop stops at the shorter of records and lines, so a record without a list line is left
  // out.
  for (std::size_t i = 0; i < records.size() && i < lines.size(); ++i) {
    const SongRecord& song = records[i];
    json += i == 0 ? "\n" : ",\n";
    // The id is written unquoted, as the page gives it. An empty id becomes null.
    json += std::string("  {\"id\": ") + (song.id.empty() ? std::string("null") : song.id);
    json += std::string(", \"title\": ") + TextLiteral(song.title) + ", \"artists\": [";
    for (std::size_t a = 0; a < song.artists.size(); ++a) {
      if (a > 0) json += ", ";
      json += TextLiteral(song.artists[a]);
    }
    json += std::string("], \"album\": ") + LiteralOrNull(song.album);
    json += ", \"duration_ms\": " +
            (song.durationMs >= 0 ? std::to_string(song.durationMs) : std::string("null"));
    json += std::string(", \"line\": ") + TextLiteral(lines[i]);
    // Past the end of files, including when files is empty, the name comes from the list line: its
    // stem plus kSongExtension.
    const Text file = i < files.size() ? files[i] : SongFileStem(lines[i]) + kSongExtension;
    json += std::string(", \"file\": ") + TextLiteral(file) + "}";
  }
  // With no records the result is "[\n]\n".
  return json + "\n]\n";
}

}  // namespace velbrook
