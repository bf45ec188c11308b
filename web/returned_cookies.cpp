#include "web/returned_cookies.h"

#include "base/ascii_text.h"

#include "base/text_routines.h"
#include "web/url_parts.h"

namespace velbrook {
namespace {

constexpr char kLineBreak[] = "\r\n";
constexpr char kHeaderName[] = "Set-Cookie";
constexpr char kHeaderPrefix[] = "Set-Cookie:";
constexpr char kJoinSeparator[] = "; ";

Text CookieItem(const Text& line) {
  if (FindText(line, ";") != 0) return TrimSpaces(TextBetween(line, kHeaderPrefix, ";"));
  return TrimSpaces(ReplaceAll(line, kHeaderPrefix, "", true));
}

}  // namespace

Text ExtractReturnedCookies(const Text& rawHeaders) {
  Text cookies;
  for (const Text& line : SplitText(rawHeaders, kLineBreak)) {
    if (FindText(line, kHeaderName) == 0) continue;
    const Text item = CookieItem(line);
    // A cookie text stands on one header line, so an item with a line break or a zero byte could never
    // be sent again: merged into the caller's cookie text, it would make every later request refuse it.
    if (FitsOnOneLine(item)) cookies += item + kJoinSeparator;
  }
  if (!cookies.empty()) cookies.resize(cookies.size() - 2);
  return cookies;
}

}  // namespace velbrook
