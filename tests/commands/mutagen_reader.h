#pragma once

#include <map>
#include <string>

#include "tests/commands/song_files.h"

// A second reader of the songs' lyrics frames, of its own: python3-mutagen.
namespace velbrook::test {

// Prints the tag's version, its number of lyrics frames and each frame's language, encoding and text
// (UTF-8 in hexadecimal, so that its line ends survive).
inline constexpr char kMutagenReader[] = R"(
import sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], translate=False)
print("version=%d.%d" % (tag.version[0], tag.version[1]))
frames = tag.getall("USLT")
print("frames=%d" % len(frames))
for frame in frames:
    print("USLT=%s %d %s" % (frame.lang, frame.encoding, frame.text.encode("utf-8").hex()))
print("TIT2=%s" % tag["TIT2"].text[0])
)";

// What mutagen reads in the file at `path`, by key.
inline std::map<std::string, std::string> MutagenRead(const std::string& path) {
  return PythonReading(kMutagenReader, path);
}

}  // namespace velbrook::test
