/*
 * Gathers appended bytes in one block and writes the block whenever it fills or the file closes. A
 * file may be opened at once or left waiting until the first Append or Finish. One failed write
 * sets failed_, which every later call reports until OpenLater starts a new file.
 */
#include "download/buffered_output.h"

#include <algorithm>
#include <cstring>

namespace velbrook {

BufferedOutput::~BufferedOutput() { (void)Close(); }  // nobody is left to hear of a failed write

bool BufferedOutput::Open(const Text& path, Mode mode) {
  OpenLater(path, mode);
  return OpenNow();
}

void BufferedOutput::OpenLater(const Text& path, Mode mode) {
  (void)Close();  // a download always closes its file before the next opens one; this only guards
  state_ = State::kWaiting;
  path_ = path;
  mode_ = mode;
  handle_ = 0;
  failed_ = false;
  used_ = 0;
}

bool BufferedOutput::OpenNow() {
  if (mode_ == Mode::kAppend) {
    handle_ = OpenOrCreateFile(path_);
    // The append mode writes after the existing bytes, which a resumed download needs.
    SeekFileToEnd(handle_);
  } else {
    handle_ = CreateOrTruncateFile(path_);
  }
  if (handle_ == 0) {
    state_ = State::kClosed;
    return false;
  }
  // The block is made once and reused for every later file.
  if (!block_) block_ = std::make_unique<std::uint8_t[]>(kBlockBytes);
  state_ = State::kOpen;
  return true;
}

BufferedOutput::Status BufferedOutput::Append(const void* data, std::size_t size) {
  if (failed_) return Status::kWriteFailed;
  if (state_ == State::kWaiting && !OpenNow()) return Status::kOpenFailed;
  // Before any open, or after Close, the bytes are dropped and kOk is returned.
  if (state_ != State::kOpen) return Status::kOk;
  const auto* from = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // With 200 KiB held and 100 KiB appended, 56 KiB fill the block, which is written, and the
    // other 44 KiB start the next one.
    const std::size_t taken = std::min(size, kBlockBytes - used_);
    std::memcpy(block_.get() + used_, from, taken);
    used_ += taken;
    from += taken;
    size -= taken;
    if (used_ == kBlockBytes && !WriteBlock()) return Status::kWriteFailed;
  }
  return Status::kOk;
}

BufferedOutput::Status BufferedOutput::Finish() {
  if (state_ == State::kWaiting && !failed_ && !OpenNow()) return Status::kOpenFailed;
  return Close();
}

BufferedOutput::Status BufferedOutput::Close() {
  if (state_ == State::kOpen) {
    (void)WriteBlock();  // a failure is kept in failed_
    CloseFile(handle_);
  }
  // A waiting file becomes closed without ever being created.
  if (state_ != State::kNone) state_ = State::kClosed;
  return failed_ ? Status::kWriteFailed : Status::kOk;
}

bool BufferedOutput::WriteBlock() {
  const std::size_t size = used_;
  used_ = 0;
  // After a failure nothing more reaches the file; the held bytes are dropped instead.
  if (size == 0 || failed_) return !failed_;
  if (!WriteFile(handle_, block_.get(), size)) failed_ = true;
  return !failed_;
}

}  // namespace velbrook
