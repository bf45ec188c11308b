#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli/interrupt.h"
#include "web/internet.h"

namespace velbrook {
namespace {

// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool> interrupted{false};
std::atomic<bool> endAtOnce{false};

constexpr char kInterruptedLine[] = "velbrook: interrupted\n";
constexpr int kInterruptedStatus = 130;

void OnInterrupt(int /*signal*/) {
  interrupted.store(true);
  inet::InterruptTransfers();
  if (endAtOnce.load()) {
    (void)!write(STDERR_FILENO, kInterruptedLine, sizeof kInterruptedLine - 1);  // nothing to do if it fails
    _exit(kInterruptedStatus);
  }
}

}  // namespace

bool CatchInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  // SA_RESETHAND: the next SIGINT finds the default action again and ends the program.
  action.sa_flags = SA_RESETHAND;
  return sigemptyset(&action.sa_mask) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

bool Interrupted() { return interrupted.load(); }

void EndAtOnceOnInterrupt(bool atOnce) {
  endAtOnce.store(atOnce);
  // A SIGINT that came just before is honoured now.
  if (atOnce && interrupted.load()) OnInterrupt(SIGINT);
}

}  // namespace velbrook
