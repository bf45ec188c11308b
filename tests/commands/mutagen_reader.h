#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>

// A second reader of the songs' tags, of its own: python3-mutagen.
namespace velbrook::test {

// Debian's interpreter, where python3-mutagen is installed.
inline constexpr char kMutagenPython[] = "/usr/bin/python3";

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

inline std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

inline std::map<std::string, std::string> MutagenRead(const std::string& path) {
  std::map<std::string, std::string> facts;
  const std::string command =
      std::string(kMutagenPython) + " -c '" + std::string(kMutagenReader) + "' '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return facts;
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    output.append(buffer, got);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      facts["error"] += line + "\n";
    } else {
      facts[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return facts;
}

}  // namespace velbrook::test
