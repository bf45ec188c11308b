/*
 * Percent-encodes every non-ASCII byte of an address's UTF-8 form, leaving ASCII bytes, reserved
 * ones included, as they are.
 */
#include "commands/request_url.h"

#include <string>

#include "base/code_page.h"

namespace velbrook {

Text UrlForRequest(const Text& url) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  bool ok = false;
  const std::string utf8 = TextToUtf8(url, &ok);
  if (!ok) return {};
  Text encoded;
  encoded.reserve(utf8.size());
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      encoded += c;
    } else {
      // For example, é, whose bytes are C3 A9, becomes "%C3%A9".
      encoded += '%';
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0xF];
    }
  }
  return encoded;
}

}  // namespace velbrook
