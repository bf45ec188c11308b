/*
 * Compares, trims and checks ASCII protocol text byte by byte; folding changes only A-Z, so every
 * other byte must match exactly.
 */
#include "base/ascii_text.h"

#include <algorithm>

namespace velbrook {
namespace {

char FoldLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The size check comes first so that std::equal, given only b's start, never reads past b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return FoldLetter(x) == FoldLetter(y); });
}

bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimBlanksAndTabs(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

bool FitsOnOneLine(std::string_view text) {
  // The length 3 keeps the zero byte in the set; built from the literal alone, the view would end
  // before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace velbrook
