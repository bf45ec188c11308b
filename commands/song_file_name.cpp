#include "commands/song_file_name.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/code_page.h"
#include "commands/control_characters.h"

namespace velbrook {
namespace {

constexpr char kReplacement = '_';
constexpr char kSeparator = '/';
constexpr unsigned char kLastControl = 0x1F;
constexpr unsigned char kDelete = 0x7F;
constexpr std::size_t kMaxStemBytes =
    kMaxFileNameBytes - (sizeof kSongExtension - 1) - (sizeof kPartialSuffix - 1);

bool CannotStandInName(unsigned char c) { return c == kSeparator || c <= kLastControl || c == kDelete; }

// The characters that memory cards, USB sticks and Windows shares refuse in names, and the full-width
// forms that stand for them: they read the same and every one of those file systems takes them.
const char* FullWidthFormOf(char c) {
  switch (c) {
    case '\\':
      return "＼";
    case ':':
      return "：";
    case '*':
      return "＊";
    case '?':
      return "？";
    case '"':
      return "＂";
    case '<':
      return "＜";
    case '>':
      return "＞";
    case '|':
      return "｜";
    default:
      return nullptr;
  }
}

// Length of the GB18030 character that starts at `at`: four bytes when its second byte is a digit,
// two for any other lead byte, one for ASCII.
std::size_t CharacterLength(const Text& text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80) return 1;
  if (at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '9') return 4;
  return 2;
}

// GB18030 writes the controls and line ends beyond ASCII in four bytes each, U+0085 as 81 30 81 35.
bool IsFourByteControl(const Text& line, std::size_t at, std::size_t length) {
  return length == 4 && IsControlOrLineEnd(TextToUtf8(line.substr(at, length)));
}

Text ReplaceForbidden(const Text& line) {
  Text stem;
  stem.reserve(line.size());
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t length = std::min(CharacterLength(line, at), line.size() - at);
    if ((length == 1 && CannotStandInName(static_cast<unsigned char>(line[at]))) ||
        IsFourByteControl(line, at, length)) {
      stem += kReplacement;
    } else if (const char* form = length == 1 ? FullWidthFormOf(line[at]) : nullptr) {
      stem += Utf8ToText(form);
    } else {
      stem.append(line, at, length);
    }
    at += length;
  }
  return stem;
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Text SongFileStem(const Text& line) {
  Text stem = ReplaceForbidden(line);
  bool ok = false;
  std::string utf8 = TextToUtf8(stem, &ok);
  // A line that is not GB18030 cannot be named on disk at all; opening it fails later on.
  if (!ok || utf8.size() <= kMaxStemBytes) return stem;
  std::size_t cut = kMaxStemBytes;
  while (cut > 0 && IsUtf8Continuation(utf8[cut])) --cut;
  utf8.resize(cut);
  return Utf8ToText(utf8);
}

Text SongTargetPath(const Text& folder, const Text& line) {
  Text path = folder;
  while (!path.empty() && path.back() == kSeparator) path.pop_back();
  path += kSeparator;
  path += SongFileStem(line);
  path += kSongExtension;
  return path;
}

}  // namespace velbrook
