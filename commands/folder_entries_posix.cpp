#include <sys/stat.h>

#include <cerrno>

#include "base/code_page.h"
#include "commands/folder_entries.h"

namespace velbrook {

bool LocalFolderEntries::Exists(const Text& path) const {
  bool ok = false;
  const std::string native = TextToUtf8(folder_ + "/" + path, &ok);
  if (!ok) return true;
  struct stat info {};
  if (::lstat(native.c_str(), &info) == 0) return true;
  // A part of the path that is a file, or missing, means nothing has the name.
  return errno != ENOENT && errno != ENOTDIR;
}

}  // namespace velbrook
