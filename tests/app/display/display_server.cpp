/*
 * Starts Xvfb, which picks its own display and writes the number to a pipe given by -displayfd.
 * The number is then read back, DISPLAY is set, and openbox is started and polled through an
 * XProbe until it runs. The destructor stops both processes, first with SIGTERM and later with
 * SIGKILL. A failure at any step leaves display_ empty or windowManager_ at -1, so Started() is
 * false.
 */
#include "tests/app/display/display_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/app/display/x_probe.h"

extern char** environ;

namespace velbrook::test {
namespace {

constexpr int kStartLimitMs = 10000;
constexpr int kStopLimitMs = 5000;
constexpr auto kPollStep = std::chrono::milliseconds(20);

// Takes the arguments by value so that data() yields writable char* for argv. Returns -1 if the
// spawn fails.
pid_t Spawn(std::vector<std::string> arguments, const std::vector<int>& keepOpen = {}) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // Descriptors opened with O_CLOEXEC close by themselves; those to keep are marked again in the child.
  for (int fd : keepOpen) (void)posix_spawn_file_actions_adddup2(&actions, fd, fd);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  (void)posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  (void)kill(pid, SIGTERM);
  // Checks every 20 ms for up to kStopLimitMs, which is 250 checks for 5000 ms, before falling
  // back to SIGKILL.
  for (int waited = 0; waited < kStopLimitMs; waited += 20) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(kPollStep);
  }
  (void)kill(pid, SIGKILL);
  (void)waitpid(pid, nullptr, 0);
}

// Xvfb writes its display number to the descriptor once it accepts connections.
std::string ReadDisplayNumber(int fd) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartLimitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char c = 0;
    // A read of 0 bytes means every write end has closed, so Xvfb exited without a number and the
    // result is empty.
    if (read(fd, &c, 1) != 1) break;
    if (c == '\n') return number;
    number += c;
  }
  return {};
}

}  // namespace

DisplayServer::DisplayServer() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  const std::string writeEnd = std::to_string(fds[1]);
  server_ = Spawn({VELBROOK_XVFB, "-displayfd", writeEnd, "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                  {fds[1]});
  (void)close(fds[1]);
  // The parent closes its write end first, so an Xvfb that exits gives end of file instead of a
  // wait until the deadline.
  const std::string number = server_ > 0 ? ReadDisplayNumber(fds[0]) : std::string();
  (void)close(fds[0]);
  if (number.empty()) return;
  display_ = ":" + number;
  (void)setenv("DISPLAY", display_.c_str(), 1);
  // DISPLAY is set before this spawn, so openbox inherits it through environ.
  windowManager_ = Spawn({VELBROOK_OPENBOX});
  XProbe probe(display_);
  for (int waited = 0; waited < kStartLimitMs && !probe.WindowManagerRuns(); waited += 20) {
    std::this_thread::sleep_for(kPollStep);
  }
  // Only openbox is stopped here. Xvfb keeps running until the destructor.
  if (!probe.WindowManagerRuns()) {
    Stop(windowManager_);
    windowManager_ = -1;
  }
}

DisplayServer::~DisplayServer() {
  Stop(windowManager_);
  Stop(server_);
}

}  // namespace velbrook::test
