#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "commands/program_settings.h"
#include "commands/song_result.h"

namespace velbrook {

// Whether a song's failure may pass if the song is tried again: no connection or a broken one, a
// timeout or stall, a body shorter than announced, or an HTTP 408, 429, 500, 502, 503 or 504 from the
// resolver or the media server. Every other failure (another 4xx, no media address, an error page, a
// size bound, a refused scheme, a failed write) comes back the same however often it is tried.
bool MayPass(const SongResult& result);

// The wait that a Retry-After value asks for: delay seconds ("120") or an HTTP date, measured from
// `now` (a date in the past asks for no wait). nullopt when the value is neither.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value,
                                                    std::chrono::system_clock::time_point now);

// The longest Retry-After that is waited for; a server that asks for more fails the song.
inline constexpr std::chrono::seconds kLongestRetryAfter{120};
// The longest wait of the doubling ones.
inline constexpr std::chrono::seconds kLongestBackoff{30};

struct RetryChoice {
  bool again = false;
  std::chrono::milliseconds wait{0};
};

// Whether a song that failed with `result` on its `tries`-th try is tried again with `retries` retries
// in all, and after how long: 1 s after the first try, 2 s after the second, doubling up to
// kLongestBackoff, each shortened by up to a tenth as `jitter` (0 to 1) says, so that songs that
// failed together do not all come back at once. A 429 or 503 whose `retryAfter` value parses waits
// what it asks instead, and is not tried again when that passes kLongestRetryAfter.
RetryChoice ChooseRetry(const SongResult& result, std::string_view retryAfter, int tries, int retries,
                        std::chrono::system_clock::time_point now, double jitter);

}  // namespace velbrook
