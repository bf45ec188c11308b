/*
 * Reads this process's current and peak resident set, in KiB, from the kernel's per-process status
 * text.
 */
#include "bench/process_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace velbrook::bench {
namespace {

constexpr char kStatusPath[] = "/proc/self/status";

std::optional<std::int64_t> StatusFieldKib(const char* field) {
  std::ifstream status(kStatusPath);
  const std::size_t fieldLength = std::strlen(field);
  std::string line;
  while (std::getline(status, line)) {
    // Only a line made of the field name followed directly by a colon matches, so a longer name
    // sharing the start is skipped; strtoll skips the blanks and stops before the unit.
    if (line.compare(0, fieldLength, field) != 0 || line.size() <= fieldLength || line[fieldLength] != ':') {
      continue;
    }
    char* end = nullptr;
    const long long value = std::strtoll(line.c_str() + fieldLength + 1, &end, 10);
    if (end == line.c_str() + fieldLength + 1) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::int64_t> ResidentKib() { return StatusFieldKib("VmRSS"); }

std::optional<std::int64_t> PeakResidentKib() { return StatusFieldKib("VmHWM"); }

}  // namespace velbrook::bench
