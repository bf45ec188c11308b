#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace velbrook::test_support {

// Limits the size of the regular files that this process writes while it lives: a write that crosses
// the limit falls short, and one that starts at it fails, as on a full disk. The signal that the
// system would send for it is ignored meanwhile.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ok_ = getrlimit(RLIMIT_FSIZE, &saved_) == 0;
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, saved_.rlim_max};
    ok_ = ok_ && savedSignal_ != SIG_ERR && setrlimit(RLIMIT_FSIZE, &limited) == 0;
  }
  ~FileSizeLimit() {
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &saved_), 0);
    EXPECT_NE(signal(SIGXFSZ, savedSignal_), SIG_ERR);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Ok() const { return ok_; }

 private:
  rlimit saved_{};
  sighandler_t savedSignal_ = SIG_ERR;
  bool ok_ = false;
};

}  // namespace velbrook::test_support
