/*
 * Runs a Python FTP server script as a child process over a fresh temporary folder, and gives
 * tests its port, its files and the commands it received. The constructor creates the folder and
 * its root subfolder. Start then turns the options into command-line flags, spawns the interpreter
 * with pipes on its stdin and stdout and its stderr sent to a log file, and ReadPort waits for the
 * child's "listening PORT" line. error_ keeps the first failure, and port_ stays 0 unless a port
 * was read. The destructor closes the stdin pipe, waits for the child (killing it after
 * kStopLimit) and removes the folder.
 */
#include "tests/support/ftp_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace velbrook::test_support {
namespace {

namespace fs = std::filesystem;

// posix_spawn does not search PATH, so this exact path must exist; it is also passed as argv[0].
constexpr char kPython[] = "/usr/bin/python3";
constexpr char kScript[] = VELBROOK_FTP_SERVER_SCRIPT;
constexpr char kListeningPrefix[] = "listening ";
// kStartLimit bounds ReadPort's whole wait; kPollMilliseconds is one poll slice, so the deadline
// is checked about every 100 ms while the child stays silent.
constexpr auto kStartLimit = std::chrono::seconds(20);
constexpr auto kStopLimit = std::chrono::seconds(3);
constexpr int kPollMilliseconds = 100;

std::string CommandLog(const std::string& folder) { return folder + "/commands.log"; }
std::string ServerLog(const std::string& folder) { return folder + "/server.log"; }

// Destroys the file actions on every return path of Start, but only when init succeeded, which
// ready records.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  bool ready = posix_spawn_file_actions_init(&actions) == 0;
  ~SpawnActions() {
    if (ready) (void)posix_spawn_file_actions_destroy(&actions);  // nothing to do on failure
  }
};

}  // namespace

// mkdtemp rewrites the XXXXXX in place inside the string's buffer, so on success pattern holds the
// created path; on failure folder_ stays empty, port_ stays 0 and the destructor has nothing to
// remove.
FtpServer::FtpServer(FtpServerOptions options) : options_(std::move(options)) {
  std::string pattern = (fs::temp_directory_path() / "velbrook-ftp-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no temporary folder for the FTP server";
    return;
  }
  folder_ = pattern;
  root_ = folder_ + "/root";
  std::error_code failed;
  // folder_ is already set here, so even when this fails the destructor still removes the
  // temporary folder.
  fs::create_directory(root_, failed);
  if (failed) {
    error_ = "no root folder for the FTP server: " + failed.message();
    return;
  }
  Start();
}

FtpServer::~FtpServer() {
  if (input_ >= 0) (void)close(input_);  // the server ends when its input closes
  if (pid_ > 0) {
    const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
    // Checks every 10 ms; a return of the pid, or -1 when there is nothing to reap, ends the loop.
    // A child that exits 40 ms after its input closes is reaped within a few checks, and one still
    // running after 3 s is killed.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        (void)kill(pid_, SIGKILL);
        (void)waitpid(pid_, nullptr, 0);  // a killed child always ends
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!folder_.empty()) {
    std::error_code ignored;  // a folder left in the temporary directory harms nothing
    fs::remove_all(folder_, ignored);
  }
}

void FtpServer::Start() {
  int input[2];
  int output[2];
  // With O_CLOEXEC the parent's pipe ends are not inherited by the child, and the copies adddup2
  // makes onto descriptors 0 and 1 do not carry the flag. If the child kept input[1], it would
  // never see end of input and so never stop by itself.
  if (pipe2(input, O_CLOEXEC) != 0) {
    error_ = "no pipe for the FTP server";
    return;
  }
  if (pipe2(output, O_CLOEXEC) != 0) {
    (void)close(input[0]);
    (void)close(input[1]);
    error_ = "no pipe for the FTP server";
    return;
  }
  std::vector<std::string> args = {
      kPython,       kScript,      "--root",          root_,   "--user",
      options_.user, "--password", options_.password, "--log", CommandLog(folder_),
      "--folder",    folder_};
  if (!options_.sizeCommand) args.push_back("--no-size");
  if (!options_.restartCommand) args.push_back("--no-rest");
  if (options_.intrudeActiveData) args.push_back("--intrude-active");
  if (options_.cutDownloadsAfter) {
    args.push_back("--cut-after");
    args.push_back(std::to_string(*options_.cutDownloadsAfter));
  }
  // argv points into the strings held by args, so args must stay alive and unchanged until
  // posix_spawn returns.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string serverLog = ServerLog(folder_);

  SpawnActions spawn;
  // The && chain stops at the first failed step, leaving prepared false so that no spawn is
  // attempted; stderr is opened by the child on server.log, truncated, mode 0600.
  const bool prepared = spawn.ready &&
                        posix_spawn_file_actions_adddup2(&spawn.actions, input[0], STDIN_FILENO) == 0 &&
                        posix_spawn_file_actions_adddup2(&spawn.actions, output[1], STDOUT_FILENO) == 0 &&
                        posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, serverLog.c_str(),
                                                         O_WRONLY | O_CREAT | O_TRUNC, 0600) == 0;
  // -1 stands for "not attempted" and takes the same failure path as a spawn error.
  const int spawned =
      prepared ? posix_spawn(&pid_, kPython, &spawn.actions, nullptr, argv.data(), environ) : -1;
  (void)close(input[0]);
  (void)close(output[1]);
  // Kept even when the spawn failed; the destructor closes it.
  input_ = input[1];
  if (spawned != 0) {
    // Reset so that the destructor does not wait on a process that was never started.
    pid_ = -1;
    (void)close(output[0]);
    error_ = std::string("cannot run ") + kPython + " (scripts/setup installs python3-pyftpdlib)";
    return;
  }
  port_ = ReadPort(output[0]);
  (void)close(output[0]);
  // An empty error_ means ReadPort gave 0 because of end of file or an unparsable port rather than
  // the timeout, so the server's own log is what tells why.
  if (port_ == 0 && error_.empty()) {
    error_ = "the FTP server did not start (is python3-pyftpdlib installed?): " +
             ReadWholeFile(serverLog).value_or("");
  }
}

// The script prints "listening PORT" once it listens.
int FtpServer::ReadPort(int output) {
  // Output may arrive split across reads, so everything read so far is searched each time.
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{output, POLLIN, 0};
    // A timeout and a poll error both just loop on until the deadline.
    if (poll(&ready, 1, kPollMilliseconds) <= 0) continue;
    char chunk[256];
    const ssize_t got = read(output, chunk, sizeof chunk);
    // A read error also lands here, leaving error_ empty so that Start attaches the server log.
    if (got <= 0) return 0;  // the server ended before it listened
    said.append(chunk, static_cast<std::size_t>(got));
    const std::size_t at = said.find(kListeningPrefix);
    // Only a complete line counts: "listening 21" without its newline waits for more output.
    const std::size_t end = at == std::string::npos ? at : said.find('\n', at);
    if (end != std::string::npos) {
      // sizeof counts the terminating NUL, hence the -1. For "listening 2121\n" with at 0, digits
      // is 10 and the substring is "2121".
      const std::size_t digits = at + sizeof kListeningPrefix - 1;
      // atoi yields 0 for text that is not a number, which is then reported as no port.
      const int port = std::atoi(said.substr(digits, end - digits).c_str());
      return port > 0 ? port : 0;
    }
  }
  error_ = "the FTP server did not say that it listens within the start limit";
  return 0;
}

std::string FtpServer::Url(const std::string& path) const {
  return "ftp://127.0.0.1:" + std::to_string(port_) + path;
}

bool FtpServer::PutFile(const std::string& path, const std::string& contents) const {
  // relative_path drops the leading "/", since joining an absolute path would replace root_;
  // "/pub/a.mp3" lands at root_/pub/a.mp3.
  const fs::path target = fs::path(root_) / fs::path(path).relative_path();
  std::error_code failed;
  fs::create_directories(target.parent_path(), failed);
  if (failed) return false;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  out.close();
  // The stream state after close reflects a failure to open, to write or to close.
  return static_cast<bool>(out);
}

std::vector<std::string> FtpServer::Commands() const {
  std::vector<std::string> commands;
  // A missing log reads as empty and gives an empty list.
  std::istringstream lines(ReadWholeFile(CommandLog(folder_)).value_or(""));
  for (std::string line; std::getline(lines, line);) commands.push_back(line);
  return commands;
}

// Opening with trunc empties the log, or creates it when absent.
void FtpServer::ClearCommands() const { std::ofstream(CommandLog(folder_), std::ios::trunc).close(); }

}  // namespace velbrook::test_support
