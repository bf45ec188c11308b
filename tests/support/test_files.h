#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velbrook::test_support {

// A new, empty folder in the system's temporary folder, removed with everything in it when the object
// goes. Ok() tells whether it could be made; a test that needs it asserts that first.
class TemporaryFolder {
 public:
  // `prefix` starts the folder's name, so that a folder left by a killed test shows whose it was.
  explicit TemporaryFolder(const std::string& prefix = "velbrook-test");
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The path of `name` inside the folder.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The bytes of the file at `path`, or nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Creates or empties the file at `path` and writes `contents` into it; false when any step fails.
bool WriteWholeFile(const std::string& path, std::string_view contents);

}  // namespace velbrook::test_support
