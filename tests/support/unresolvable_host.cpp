#include "tests/support/unresolvable_host.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velbrook::test_support {
namespace {

constexpr char kAlias[] = "velbrook-unresolvable";
constexpr std::size_t kLongestLabel = 63;

// The aliases file, named in the environment as the program starts, while it has no other thread
// that could read the environment meanwhile, and removed as it ends.
class HostAliases {
 public:
  HostAliases()
      : file_(std::filesystem::temp_directory_path() /
              ("velbrook-host-aliases-" + std::to_string(::getpid()))) {
    std::ofstream(file_) << kAlias << ' ' << std::string(kLongestLabel + 1, 'a') << ".invalid\n";
    set_ = ::setenv("HOSTALIASES", file_.c_str(), 1) == 0;
  }
  ~HostAliases() {
    std::error_code error;
    (void)std::filesystem::remove(file_, error);  // a file left in the temporary folder harms nothing
  }
  HostAliases(const HostAliases&) = delete;
  HostAliases& operator=(const HostAliases&) = delete;

  bool Set() const { return set_; }

 private:
  std::filesystem::path file_;
  bool set_ = false;
};

const HostAliases kAliases;

}  // namespace

std::string UnresolvableHost() { return kAliases.Set() ? kAlias : "aliases.not.set.invalid"; }

}  // namespace velbrook::test_support
