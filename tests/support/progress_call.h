#pragma once

#include <cstdint>

namespace velbrook::test_support {

// One call of a download's progress routine, as a test records it.
struct ProgressCall {
  std::int32_t total;
  std::int32_t done;
  std::int32_t elapsed;
  std::int32_t received;
};

}  // namespace velbrook::test_support
