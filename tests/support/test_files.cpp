/*
 * Implements the temporary-folder and whole-file helpers with POSIX mkdtemp and standard file
 * streams. Failures leave the folder's path empty, or give nullopt or false, and nothing throws.
 */
#include "tests/support/test_files.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velbrook::test_support {

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp rewrites the XXXXXX in place. path_ stays empty on any failure, and Ok() reports
  // exactly that.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;  // a folder left behind in the temporary folder harms no later test
  if (Ok()) std::filesystem::remove_all(path_, ignored);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reading to the end sets eofbit and failbit, so only badbit marks a real read error.
  if (in.bad()) return std::nullopt;
  return contents;
}

bool WriteWholeFile(const std::string& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  return !out.fail();
}

}  // namespace velbrook::test_support
