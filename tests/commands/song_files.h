#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Small song files for the tag tests, and what a tag reads back as.
namespace velbrook::test {

// `frames` frames of real MPEG-1 Layer III audio (128 kbit/s, 44.1 kHz, silent), each frame's last
// bytes marked with its number so that a moved or lost byte shows.
std::string MpegAudio(std::size_t frames);

// An ID3v2.4 tag holding a title, a genre, an album and a comment, as a media host might send one, to stand
// before MpegAudio().
std::string HostId3Tag();

// A FLAC stream's start: a file sent under the ".mp3" name that is no MPEG audio.
std::string FlacLikeBytes();

// The smallest valid images of either kind, with filler after them up to `bytes`.
std::string JpegBytes(std::size_t bytes = 600);
std::string PngBytes(std::size_t bytes = 600);

// A song's ID3v2 tag as an independent reading of the file gives it; UTF-8 texts.
struct ReadTag {
  int version = 0;           // the tag's major version: 3 for ID3v2.3; 0 when the file has no ID3v2 tag
  std::size_t tagBytes = 0;  // the tag's whole length at the start of the file
  std::string title, artist, album, track, genre;
  // Every text frame's encoding is UTF-16 with a byte-order mark.
  bool textsInUtf16 = false;
  struct Picture {
    std::string mimeType;
    int type = -1;
    std::string bytes;
  };
  std::vector<Picture> pictures;
};

// The ID3v2 tag of the file at `path` (a UTF-8 path), read with TagLib; nullopt when it cannot be read.
std::optional<ReadTag> ReadSongTag(const std::string& path);

std::string ReadWholeFile(const std::string& path);

// What a second reader makes of the file at `path`: Python 3 runs `script` with the path as its one
// argument, and each "key=value" line it prints becomes an entry (the last value of a key wins); any
// other line is added to the entry "error". The command line's tests read tags with mutagen this way.
std::map<std::string, std::string> PythonReading(const std::string& script, const std::string& path);

// The bytes as lower-case hexadecimal digits, as Python's bytes.hex() prints them.
std::string HexOf(const std::string& bytes);

}  // namespace velbrook::test
