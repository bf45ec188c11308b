#pragma once

#include <string>

#include "base/code_page.h"
#include "base/text.h"

namespace velbrook::test_support {

// Test texts are written in UTF-8 in the sources; the program's routines take GB18030. A text that
// does not convert becomes a marker that no expected value equals.
inline Text Gb(const std::string& utf8) {
  bool converted = false;
  Text text = Utf8ToText(utf8, &converted);
  return converted ? text : Text("<not convertible>");
}

// `piece` written `times` times over.
inline std::string Repeat(const std::string& piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times > 0 ? times : 0));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

}  // namespace velbrook::test_support
