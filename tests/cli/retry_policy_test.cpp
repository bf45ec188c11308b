// Which failures a song is tried again for, and how long it waits first.
#include <chrono>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "commands/retry_policy.h"

namespace velbrook {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A failed SongResult for the retry tables; status is the HTTP status the failure carries, 0 for
// none.
SongResult Failure(SongFailure failure, int status = 0) {
  return SongResult{SongResult::Kind::kFailed, failure, status};
}

// Sun, 06 Nov 1994 08:49:37 GMT
const std::chrono::system_clock::time_point kNow = std::chrono::system_clock::from_time_t(784111777);

// MayPass accepts connection breaks and short bodies, resolver failures without a status or with
// 503, and HTTP 408, 429, 500, 502 and 504. Other statuses such as 501, 403 and 410, the content
// and local failures, an interrupt and a success are not retried.
TEST(RetryPolicyTest, OnlyFailuresThatMayPassAreTriedAgain) {
  struct Case {
    SongResult result;
    bool mayPass;
  };
  const Case cases[] = {
      {Failure(SongFailure::kConnection), true},
      {Failure(SongFailure::kShortBody), true},
      {Failure(SongFailure::kResolverFailed), true},
      {Failure(SongFailure::kResolverFailed, 503), true},
      {Failure(SongFailure::kResolverFailed, 404), false},
      {Failure(SongFailure::kHttpStatus, 408), true},
      {Failure(SongFailure::kHttpStatus, 429), true},
      {Failure(SongFailure::kHttpStatus, 500), true},
      {Failure(SongFailure::kHttpStatus, 502), true},
      {Failure(SongFailure::kHttpStatus, 504), true},
      {Failure(SongFailure::kHttpStatus, 501), false},
      {Failure(SongFailure::kHttpStatus, 403), false},
      {Failure(SongFailure::kHttpStatus, 410), false},
      {Failure(SongFailure::kNoMediaAddress), false},
      {Failure(SongFailure::kErrorPage, 200), false},
      {Failure(SongFailure::kTooLarge), false},
      {Failure(SongFailure::kWriteFailed), false},
      {Failure(SongFailure::kEmpty), false},
      {Failure(SongFailure::kInterrupted), false},
      {Failure(SongFailure::kUnusableId), false},
      {Failure(SongFailure::kUnreadAnswer), false},
      {SongResult{SongResult::Kind::kSaved, SongFailure::kNone, 0}, false},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(MayPass(entry.result), entry.mayPass)
        << static_cast<int>(entry.result.failure) << " " << entry.result.httpStatus;
  }
}

// ParseRetryAfter takes whole seconds or an HTTP date and returns the wait from now. Against kNow,
// a date of 08:50:07 gives 30 s, 08:51:37 gives 120 s and 08:49:47 gives 10 s. A past date gives
// 0. Digits too large for the type saturate to seconds::max(). Signs, fractions, words and
// trailing text give nullopt.
TEST(RetryPolicyTest, RetryAfterIsSecondsOrAnHttpDate) {
  const std::pair<std::string, std::optional<seconds>> cases[] = {
      {"0", seconds(0)},
      {"2", seconds(2)},
      {"120", seconds(120)},
      {"99999999999999999999999", seconds::max()},
      {"Sun, 06 Nov 1994 08:50:07 GMT", seconds(30)},
      {"Sunday, 06-Nov-94 08:51:37 GMT", seconds(120)},
      {"Sun Nov  6 08:49:47 1994", seconds(10)},
      {"Sun, 06 Nov 1994 08:00:00 GMT", seconds(0)},  // already past
      // Dates far past what a clock's finer ticks can hold are counted in seconds all the same.
      {"Mon, 01 Jan 2300 00:00:00 GMT", seconds(9629680223)},
      {"Fri, 31 Dec 9999 23:59:59 GMT", seconds(252618189022)},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1.5", std::nullopt},
      {"soon", std::nullopt},
      {"Sun, 06 Nov 1994 08:50:07 GMT trailing", std::nullopt},
  };
  // The 500 ms offset shows that 08:49:40 minus the whole second 08:49:37 gives 3 s, not 2.5.
  for (const auto& [value, wait] : cases) EXPECT_EQ(ParseRetryAfter(value, kNow), wait) << value;
  // A date is counted from the start of the current second, so that the wait never ends before it.
  EXPECT_EQ(ParseRetryAfter("Sun, 06 Nov 1994 08:49:40 GMT", kNow + milliseconds(500)), seconds(3));
}

// ChooseRetry takes the retry limit as its fifth argument, 60 here. The wait starts at 1000 ms and
// doubles with each try, capped at 30000 ms, so try 6 gets 30000 rather than 32000. Jitter cuts up
// to a tenth: jitter 0.5 on 30000 gives 28500. A usable Retry-After on 429 or 503 replaces the
// doubling and is not cut by jitter. Waits up to 120 s are accepted; 121 s, or a date centuries
// ahead, means no retry.
TEST(RetryPolicyTest, WaitsDoubleUpTo30SecondsAndABusyServerIsWaitedForUpTo120) {
  struct Case {
    SongResult result;
    std::string retryAfter;
    int tries;
    double jitter;
    bool again;
    milliseconds wait;
  };
  const SongResult broke = Failure(SongFailure::kConnection);
  const Case cases[] = {
      {broke, "", 1, 0.0, true, milliseconds(1000)},
      {broke, "", 2, 0.0, true, milliseconds(2000)},
      {broke, "", 3, 0.0, true, milliseconds(4000)},
      {broke, "", 5, 0.0, true, milliseconds(16000)},
      {broke, "", 6, 0.0, true, milliseconds(30000)},
      {broke, "", 60, 0.0, true, milliseconds(30000)},
      {broke, "", 1, 1.0, true, milliseconds(900)},  // the jitter shortens by up to a tenth
      {broke, "", 6, 0.5, true, milliseconds(28500)},
      {broke, "", 61, 0.0, false, milliseconds(0)},  // every retry used
      {Failure(SongFailure::kHttpStatus, 404), "", 1, 0.0, false, milliseconds(0)},
      {Failure(SongFailure::kHttpStatus, 429), "7", 1, 0.5, true, milliseconds(7000)},
      {Failure(SongFailure::kResolverFailed, 503), "120", 3, 0.0, true, milliseconds(120000)},
      {Failure(SongFailure::kHttpStatus, 503), "121", 1, 0.0, false, milliseconds(0)},
      {Failure(SongFailure::kHttpStatus, 429), "Mon, 01 Jan 2300 00:00:00 GMT", 1, 0.0, false,
       milliseconds(0)},
      {Failure(SongFailure::kHttpStatus, 503), "Sun, 06 Nov 1994 08:49:40 GMT", 1, 0.0, true,
       milliseconds(3000)},
      // Retry-After counts only with 429 and 503; a value that does not parse leaves the doubling.
      {Failure(SongFailure::kHttpStatus, 500), "7", 2, 0.0, true, milliseconds(2000)},
      {Failure(SongFailure::kHttpStatus, 503), "whenever", 2, 0.0, true, milliseconds(2000)},
  };
  for (const Case& entry : cases) {
    const RetryChoice choice =
        ChooseRetry(entry.result, entry.retryAfter, entry.tries, 60, kNow, entry.jitter);
    EXPECT_EQ(choice.again, entry.again) << entry.tries << " " << entry.retryAfter;
    // The wait is compared only when a retry is chosen; otherwise its value is not part of the
    // contract here.
    if (entry.again) {
      EXPECT_EQ(choice.wait, entry.wait) << entry.tries << " " << entry.retryAfter;
    }
  }
  // A limit of 0 means even the first failure is not tried again.
  EXPECT_FALSE(ChooseRetry(broke, "", 1, 0, kNow, 0.0).again) << "no retries at all";
}

}  // namespace
}  // namespace velbrook
