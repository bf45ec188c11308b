/*
 * Replaces a file on POSIX by writing a temporary sibling in full and renaming it over the target.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "commands/replace_file.h"

namespace velbrook {
namespace {

constexpr char kTemporarySuffix[] = ".XXXXXX";
// What a file created with open() and the usual umask gets; mkstemp creates it private.
constexpr mode_t kSharedFileMode = 0644;

}  // namespace

bool ReplaceFile(const std::string& path, const std::string& content) {
  std::vector<char> temporary(path.begin(), path.end());
  // sizeof counts the closing NUL, so "list.m3u8" becomes the C string "list.m3u8.XXXXXX", whose
  // X's mkostemp replaces in place.
  temporary.insert(temporary.end(), kTemporarySuffix, kTemporarySuffix + sizeof kTemporarySuffix);
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // fsync comes before rename, so the name never points at data still unwritten.
  bool ok = ::fchmod(fd, kSharedFileMode) == 0 && WriteWholeContent(fd, content) && ::fsync(fd) == 0;
  // Close runs even after a failed write, so the descriptor is always released.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.data(), path.c_str()) == 0;
  if (!ok) (void)::unlink(temporary.data());  // nothing else can be done
  return ok;
}

bool WriteWholeContent(int fd, const std::string& content) {
  for (std::size_t written = 0; written < content.size();) {
    const ssize_t wrote = ::write(fd, content.data() + written, content.size() - written);
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure rather than looping forever.
    if (wrote <= 0) return false;
    written += static_cast<std::size_t>(wrote);
  }
  return true;
}

}  // namespace velbrook
