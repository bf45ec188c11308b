/*
 * Reads the HTTP status from the last status line of a raw header block and tests it for 2xx.
 */
#include "commands/response_status.h"

#include <string>

namespace velbrook {
namespace {

constexpr char kStatusLineStart[] = "HTTP/";
constexpr int kFirstSuccessStatus = 200;
constexpr int kFirstNonSuccessStatus = 300;
constexpr std::size_t kStatusDigits = 3;

}  // namespace

int FinalStatus(const Text& rawHeaders) {
  // Finds the last line that begins with HTTP/; when there is none, the block's first line is
  // tried, so a single response needs no newline before it.
  std::size_t at = rawHeaders.rfind(std::string("\n") + kStatusLineStart);
  at = at == Text::npos ? 0 : at + 1;
  if (rawHeaders.compare(at, sizeof kStatusLineStart - 1, kStatusLineStart) != 0) return 0;
  const std::size_t space = rawHeaders.find(' ', at);
  if (space == Text::npos) return 0;
  int status = 0;
  // Reads up to three digits after the first space: "HTTP/1.1 404 Not Found" gives 404, and a
  // non-digit among them gives 0.
  for (std::size_t i = space + 1; i < rawHeaders.size() && i <= space + kStatusDigits; ++i) {
    if (rawHeaders[i] < '0' || rawHeaders[i] > '9') return 0;
    status = status * 10 + (rawHeaders[i] - '0');
  }
  return status;
}

bool IsSuccessStatus(int status) { return status >= kFirstSuccessStatus && status < kFirstNonSuccessStatus; }

}  // namespace velbrook
