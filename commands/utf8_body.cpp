/*
 * Copies the body into a string, frees both buffers as soon as each is spent, converts to the ANSI
 * code page and cuts at the first zero.
 */
#include "commands/utf8_body.h"

#include <string>
#include <utility>

#include "base/code_page.h"

namespace velbrook {

Text TextOfUtf8Body(Bytes body) {
  std::string utf8(body.begin(), body.end());
  Bytes().swap(body);
  Text text = ConvertCodePage(utf8, "UTF-8", kAnsiCodePage);
  std::string().swap(utf8);
  const std::size_t zero = text.find('\0');
  if (zero != Text::npos) text.resize(zero);
  return text;
}

}  // namespace velbrook
