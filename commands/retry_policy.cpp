#include "commands/retry_policy.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <string>

namespace velbrook {
namespace {

constexpr int kPassingStatuses[] = {408, 429, 500, 502, 503, 504};
constexpr int kTooManyRequests = 429;
constexpr int kServiceUnavailable = 503;
constexpr std::chrono::seconds kFirstBackoff{1};
constexpr double kMostJitter = 0.1;

bool IsPassingStatus(int status) {
  return std::find(std::begin(kPassingStatuses), std::end(kPassingStatuses), status) !=
         std::end(kPassingStatuses);
}

// An HTTP date in the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT") or one of the two obsolete
// ones that servers may still send, in seconds since 1970. The date stays in seconds: a year as late
// as 9999 fits them, where a clock's finer ticks would overflow past 2262.
std::optional<std::int64_t> ParseHttpDate(const std::string& value) {
  static constexpr const char* kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                           "%a %b %d %H:%M:%S %Y"};
  for (const char* form : kForms) {
    std::tm parts{};
    const char* end = strptime(value.c_str(), form, &parts);
    if (end == nullptr || *end != '\0') continue;
    const std::time_t seconds = timegm(&parts);
    if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::int64_t{seconds};
  }
  return std::nullopt;
}

}  // namespace

bool MayPass(const SongResult& result) {
  if (result.kind != SongResult::Kind::kFailed) return false;
  switch (result.failure) {
    case SongFailure::kConnection:
    case SongFailure::kShortBody:
      return true;
    case SongFailure::kHttpStatus:
      return IsPassingStatus(result.httpStatus);
    case SongFailure::kResolverFailed:
      return result.httpStatus == 0 || IsPassingStatus(result.httpStatus);
    default:
      return false;
  }
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now) {
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // A number too large to read asks for longer than anyone waits.
    if (error == std::errc::result_out_of_range) return std::chrono::seconds::max();
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return std::chrono::seconds(seconds);
  }
  const std::optional<std::int64_t> date = ParseHttpDate(std::string(value));
  if (!date) return std::nullopt;
  // Counted from the start of `now`'s second, so that the wait never ends before the date. Both lie
  // within a few hundred billion seconds of 1970, so their difference cannot overflow.
  const std::int64_t nowSeconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
  if (*date <= nowSeconds) return std::chrono::seconds(0);
  return std::chrono::seconds(*date - nowSeconds);
}

RetryChoice ChooseRetry(const SongResult& result, std::string_view retryAfter, int tries, int retries,
                        std::chrono::system_clock::time_point now, double jitter) {
  if (!MayPass(result) || tries > retries) return {};
  const bool busy = result.httpStatus == kTooManyRequests || result.httpStatus == kServiceUnavailable;
  if (busy) {
    if (const std::optional<std::chrono::seconds> asked = ParseRetryAfter(retryAfter, now)) {
      if (*asked > kLongestRetryAfter) return {};
      return {true, *asked};
    }
  }
  const int doublings = std::min(tries - 1, 5);  // 2^5 s already passes the longest backoff
  const std::chrono::milliseconds backoff =
      std::min<std::chrono::milliseconds>(kFirstBackoff * (1 << doublings), kLongestBackoff);
  const double shortening = std::clamp(jitter, 0.0, 1.0) * kMostJitter;
  return {true, std::chrono::milliseconds(
                    static_cast<std::int64_t>(static_cast<double>(backoff.count()) * (1.0 - shortening)))};
}

}  // namespace velbrook
