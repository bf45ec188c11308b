#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "web/internet.h"

namespace velbrook::inet {

struct ReadResult {
  std::string body;
  bool ok = false;  // the body ended, rather than its reading failed
};

// Reads the handle to its end (or its failure) in chunks of `chunk` bytes, checking what each read
// tells: no more than was asked for, and nothing with a failure.
inline ReadResult ReadAll(Handle handle, std::uint32_t chunk = 4096) {
  ReadResult result;
  std::vector<char> buffer(chunk);
  for (int guard = 0; guard < 1'000'000; ++guard) {
    std::uint32_t count = 12345;
    if (!ReadFile(handle, buffer.data(), chunk, &count)) {
      EXPECT_EQ(count, 0u);
      return result;
    }
    EXPECT_LE(count, chunk);
    if (count == 0) {
      result.ok = true;
      return result;
    }
    result.body.append(buffer.data(), count);
  }
  ADD_FAILURE() << "the body never ended";
  return result;
}

}  // namespace velbrook::inet
