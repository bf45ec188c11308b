/*
 * POSIX answers, asked of the standard error descriptor, to whether it is a terminal and how many
 * columns it has.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal.h"

namespace velbrook {

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

std::optional<std::size_t> StandardErrorColumns() {
  winsize size{};
  // A width of zero is treated as unknown, like a failed ioctl.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

}  // namespace velbrook
