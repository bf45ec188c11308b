// The Set-Cookie extraction over arbitrary raw headers, in the one spelling of the header name that
// the page request gives them, followed by the merge into a kept cookie text.
// Input: options (unused), then kept cookies \0 raw headers.
#include <cstddef>
#include <cstdint>

#include "base/ascii_text.h"
#include "base/text_routines.h"
#include "fuzz/fuzz_input.h"
#include "web/cookie_merge.h"
#include "web/returned_cookies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velbrook;
  using namespace velbrook::fuzz;
  const FuzzInput input = SplitInput(data, size, 2);
  const Text& raw = input.fields[1];
  const Text cookies = ExtractReturnedCookies(raw);
  if (FindText(raw, "Set-Cookie") == 0) Check(cookies.empty(), "no Set-Cookie line, no cookie");
  Check(cookies.size() <= raw.size(), "the cookies are no longer than the headers");

  // The page request respells the header name this way before it extracts.
  const Text normalised = ReplaceAll(raw, "Set-Cookie", "Set-Cookie", true);
  Check(LowerAscii(normalised) == LowerAscii(raw), "respelling changes only the case of letters");
  for (int at = FindText(normalised, "Set-Cookie", 1, true); at != 0;
       at = FindText(normalised, "Set-Cookie", at + 1, true)) {
    Check(normalised.compare(static_cast<std::size_t>(at - 1), 10, "Set-Cookie") == 0,
          "no other spelling of the header name is left");
  }
  Text returned = ExtractReturnedCookies(normalised);
  Check(FitsOnOneLine(cookies) && FitsOnOneLine(returned), "no cookie holds a line break or a zero byte");
  if (IsAnsiText(normalised)) {
    // One item per line that names the header, and no item holds a ";" of its own. Only a line that
    // holds a lone CR or LF or a zero byte can lose its item.
    std::size_t lines = 0;
    bool linesFit = true;
    for (const Text& line : SplitText(normalised, "\r\n")) {
      if (FindText(line, "Set-Cookie") == 0) continue;
      ++lines;
      linesFit = linesFit && FitsOnOneLine(line);
    }
    std::size_t separators = 0;
    for (char c : returned) separators += c == ';' ? 1 : 0;
    if (lines == 0) {
      Check(returned.empty(), "no Set-Cookie line, no cookie");
    } else if (linesFit) {
      Check(separators == lines - 1, "one item per Set-Cookie line");
    } else {
      Check(separators < lines, "at most one item per Set-Cookie line");
    }
  }
  Text kept = input.fields[0];
  (void)MergeCookies(kept, returned);  // the merge's own invariants have a target of their own
  return 0;
}
