#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/local_file.h"
#include "base/text.h"

namespace velbrook {

// The output file of a download. Chunks gather in one large block that reaches the file when it is
// full and whenever the file closes, so a download of many small chunks makes few writes. A write
// that fails or falls short is remembered: every later Append and Finish reports it, so that the
// failure ends the download even when it happens inside Stop.
class BufferedOutput {
 public:
  static constexpr std::size_t kBlockBytes = 256 * 1024;

  enum class Mode {
    kCreateOrTruncate,  // a missing file is created, an existing one emptied
    kAppend,            // a missing file is created, an existing one kept and written at its end
  };
  enum class Status { kOk, kOpenFailed, kWriteFailed };

  BufferedOutput() = default;
  ~BufferedOutput();
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;

  // Opens the file now. False when it cannot be opened.
  bool Open(const Text& path, Mode mode);
  // Opens the file only at the first Append or at Finish, so that a transfer that fails before its
  // first byte never touches it.
  void OpenLater(const Text& path, Mode mode);

  // Takes the bytes into the block. After Close they are dropped and the result is kOk, since a
  // stopped download goes on reading without writing.
  Status Append(const void* data, std::size_t size);
  // End of the data: opens a file still waiting to be opened (an empty resource gives an empty
  // file), writes out the block and closes the file.
  Status Finish();
  // Writes out the block and closes the file. A file waiting to be opened stays untouched.
  Status Close();

  // The handle of the file opened last; it stays after the file is closed, and 0 before any.
  FileHandle Handle() const { return handle_; }

 private:
  enum class State { kNone, kWaiting, kOpen, kClosed };

  bool OpenNow();
  bool WriteBlock();

  State state_ = State::kNone;
  Text path_;
  Mode mode_ = Mode::kCreateOrTruncate;
  FileHandle handle_ = 0;
  bool failed_ = false;
  std::unique_ptr<std::uint8_t[]> block_;
  std::size_t used_ = 0;
};

}  // namespace velbrook
