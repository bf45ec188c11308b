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

Text SafeFileNamePart(const Text& part, std::size_t maxBytes) {
  Text safe = ReplaceForbidden(part);
  bool ok = false;
  std::string utf8 = TextToUtf8(safe, &ok);
  if (!ok || utf8.size() <= maxBytes) return safe;
  std::size_t cut = maxBytes;
  while (cut > 0 && IsUtf8Continuation(utf8[cut])) --cut;
  utf8.resize(cut);
  return Utf8ToText(utf8);
}

Text SongFileStem(const Text& line) { return SafeFileNamePart(line, kMaxSongStemBytes); }

Text SongTargetPath(const Text& folder, const Text& line) {
  Text path = folder;
  while (!path.empty() && path.back() == kSeparator) path.pop_back();
  path += kSeparator;
  path += SongFileStem(line);
  path += kSongExtension;
  return path;
}

}  // namespace velbrook
