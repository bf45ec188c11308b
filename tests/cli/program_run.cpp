/*
 * Starts the velbrook program through posix_spawn and collects what it writes. Stdin comes from
 * /dev/null and stdout goes to a pipe. Stderr goes to a pipe, or to a pseudo-terminal when the
 * caller asks for terminal columns. The child gets the test's environment without the display and
 * home/config variables, with the caller's overrides on top. The parent then polls both outputs in
 * 10 ms slices, sends the interrupt signal the first time the caller's predicate over stderr
 * returns true, and kills the child once the time limit passes. Descriptor closes its descriptor
 * when it goes out of scope, so each early return releases what was opened.
 */
#include "tests/cli/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

// The test process's own environment, copied as the base of the child's.
extern char** environ;

namespace velbrook::test {
namespace {

using Clock = std::chrono::steady_clock;

// Removed before the caller's overrides are applied, so the child sees no display and no user
// settings folders unless a test sets them back.
constexpr const char* kRemovedVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "HOME",
                                             "XDG_CONFIG_HOME"};
// The poll timeout. It also sets how often interruptWhen and the time limit are checked while the
// child runs.
constexpr int kPollSliceMs = 10;

// Sole owner of one descriptor, -1 when empty; copying is deleted so the descriptor is closed
// exactly once.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // Closes the previously held descriptor before taking the new one, so reuse does not leak.
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) (void)close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Builds the child's "NAME=VALUE" list. A std::map gives one entry per name, sorted by name. An
// environ entry without '=' is dropped. Example: overrides {XDG_CONFIG_HOME: "/tmp/c", LANG:
// nullopt} put XDG_CONFIG_HOME back with "/tmp/c" and drop LANG.
std::vector<std::string> Environment(const RunOptions& options) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    // Splits at the first '=', so a value that itself contains '=' stays whole.
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const char* name : kRemovedVariables) variables.erase(name);
  for (const auto& [name, value] : options.environment) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::vector<std::string> flat;
  for (const auto& [name, value] : variables) flat.push_back(name + "=" + value);
  return flat;
}

// Reads what is there without blocking; false once the other end has closed.
bool Drain(int fd, std::string& into) {
  std::array<char, 4096> buffer;
  while (true) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // The descriptors are non-blocking, so EAGAIN means no more data for now, while the writer is
    // still open.
    if (got < 0 && errno == EAGAIN) return true;
    return false;  // end of file, or EIO from a pseudo-terminal whose other side closed
  }
}

}  // namespace

// Any failure before the spawn returns the default ProgramRun: exit code -1, empty outputs, not
// killed.
ProgramRun RunVelbrook(const std::vector<std::string>& arguments, const RunOptions& options) {
  ProgramRun run;
  int outPipe[2];
  // Starts at -1 because the pseudo-terminal branch never fills it.
  int errorPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
  Descriptor outRead(outPipe[0]);
  Descriptor outWrite(outPipe[1]);
  Descriptor errorRead;
  Descriptor errorWrite;
  std::string terminalName;
  if (options.terminalColumns) {
    // The test reads the master side. The child opens the slave side by name as its stderr, so the
    // program sees a terminal. O_NOCTTY keeps the slave from becoming the test's controlling
    // terminal.
    errorRead.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (errorRead.Get() < 0 || grantpt(errorRead.Get()) != 0 || unlockpt(errorRead.Get()) != 0) return run;
    terminalName = ptsname(errorRead.Get());
    winsize size{};
    // Only the column count comes from the options; the row count is fixed at 24.
    size.ws_col = *options.terminalColumns;
    size.ws_row = 24;
    if (ioctl(errorRead.Get(), TIOCSWINSZ, &size) != 0) return run;
  } else {
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return run;
    errorRead.Reset(errorPipe[0]);
    errorWrite.Reset(errorPipe[1]);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), STDOUT_FILENO);
  if (options.terminalColumns) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminalName.c_str(), O_RDWR | O_NOCTTY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, errorWrite.Get(), STDERR_FILENO);
  }
  if (!options.workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
  }
  // The child starts with SIGINT at its default action whatever the test process does with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  // This default set takes effect only together with the POSIX_SPAWN_SETSIGDEF flag set on the
  // next line.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  // argv points into these strings, so they must stay alive until posix_spawn returns. argv[0] is
  // the program path.
  std::vector<std::string> argumentTexts = {VELBROOK_PROGRAM_PATH};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentTexts = Environment(options);
  std::vector<char*> envp;
  for (std::string& text : environmentTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, VELBROOK_PROGRAM_PATH, &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return run;
  // The parent must drop its copies of the write ends, or read never reports end of file and the
  // streams would stay open until the loop ends. In the terminal case errorWrite is empty and
  // Close does nothing.
  outWrite.Close();
  errorWrite.Close();
  (void)fcntl(outRead.Get(), F_SETFL, O_NONBLOCK);
  (void)fcntl(errorRead.Get(), F_SETFL, O_NONBLOCK);

  const auto started = Clock::now();
  std::optional<Clock::time_point> interruptedAt;
  bool outOpen = true;
  bool errorOpen = true;
  int status = 0;
  bool ended = false;
  while (!ended) {
    // poll ignores a negative descriptor, so a stream that has reached its end is no longer
    // watched.
    std::array<pollfd, 2> watched = {pollfd{outOpen ? outRead.Get() : -1, POLLIN, 0},
                                     pollfd{errorOpen ? errorRead.Get() : -1, POLLIN, 0}};
    (void)poll(watched.data(), watched.size(), kPollSliceMs);
    if (outOpen) outOpen = Drain(outRead.Get(), run.out);
    if (errorOpen) errorOpen = Drain(errorRead.Get(), run.errors);
    // interruptedAt is set on the first signal, so the predicate stops being consulted after it
    // fires.
    if (!interruptedAt && options.interruptWhen && options.interruptWhen(run.errors)) {
      interruptedAt = Clock::now();
      (void)kill(pid, options.interruptSignal);
    }
    // WNOHANG lets the loop go on draining while the child runs. The loop ends as soon as the
    // child is reaped, even if a stream is still open.
    const pid_t waited = waitpid(pid, &status, WNOHANG);
    if (waited == pid) {
      ended = true;
    } else if (Clock::now() - started > options.timeLimit) {
      (void)kill(pid, SIGKILL);
      (void)waitpid(pid, &status, 0);
      run.killed = true;
      // The blocking waitpid after SIGKILL reaps the child, and its status then reports SIGKILL as
      // the signal.
      ended = true;
    }
  }
  const auto endedAt = Clock::now();
  // What the program wrote just before its end.
  if (outOpen) (void)Drain(outRead.Get(), run.out);
  if (errorOpen) (void)Drain(errorRead.Get(), run.errors);
  run.took = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - started);
  if (interruptedAt) {
    run.interruptToExit = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - *interruptedAt);
  }
  // The exit code stays -1 when the child was killed or ended by a signal. In the signal case,
  // only `signal` is filled.
  if (!run.killed && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace velbrook::test
