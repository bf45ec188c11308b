#include "tests/support/unresolvable_host.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velbrook::test_support {
namespace {

constexpr char kAlias[] = "velbrook-unresolvable";
constexpr std::size_t kLongestLabel = 63;

// Writes the aliases file and names it in the environment. Runs as the program starts, while it has
// no other thread that could read the environment meanwhile.
bool SetAliases() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velbrook-host-aliases-" + std::to_string(::getpid()));
  std::ofstream(file) << kAlias << ' ' << std::string(kLongestLabel + 1, 'a') << ".invalid\n";
  return ::setenv("HOSTALIASES", file.c_str(), 1) == 0;
}

const bool kAliasesSet = SetAliases();

}  // namespace

std::string UnresolvableHost() { return kAliasesSet ? kAlias : "aliases.not.set.invalid"; }

}  // namespace velbrook::test_support
