#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "commands/file_reading.h"

namespace velbrook {
namespace {

constexpr std::size_t kReadPieceBytes = 256 * 1024;
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

// A descriptor opened for reading, closed with its owner.
class ReadDescriptor {
 public:
  explicit ReadDescriptor(int fd) : fd_(fd) {}
  ~ReadDescriptor() {
    if (fd_ >= 0) (void)::close(fd_);  // opened for reading only: nothing is lost
  }
  ReadDescriptor(const ReadDescriptor&) = delete;
  ReadDescriptor& operator=(const ReadDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// The regular file at `path`, opened for reading, and its size; null when there is none.
std::unique_ptr<ReadDescriptor> OpenRegularForReading(const std::string& path, std::uint64_t* size) {
  auto fd = std::make_unique<ReadDescriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat info {};
  if (fd->Get() < 0 || ::fstat(fd->Get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  *size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

// Reads up to `size` bytes at `offset`, retrying after a signal; the count read, -1 on an error.
ssize_t ReadAt(int fd, std::uint8_t* into, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, into, size, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

std::optional<std::uint64_t> ReadFileHead(const std::string& path, std::uint8_t* head, std::size_t capacity,
                                          std::size_t* headBytes) {
  std::uint64_t size = 0;
  const auto fd = OpenRegularForReading(path, &size);
  if (!fd) return std::nullopt;
  std::size_t filled = 0;
  while (filled < capacity) {
    const ssize_t got = ReadAt(fd->Get(), head + filled, capacity - filled, filled);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  *headBytes = filled;
  return size;
}

std::optional<std::uint64_t> FileDigest(const std::string& path, std::uint64_t offset) {
  std::uint64_t size = 0;
  const auto fd = OpenRegularForReading(path, &size);
  if (!fd || offset > size) return std::nullopt;
  std::vector<std::uint8_t> piece(kReadPieceBytes);
  std::uint64_t digest = kFnvOffsetBasis;
  for (std::uint64_t at = offset; at < size;) {
    const ssize_t got = ReadAt(fd->Get(), piece.data(), piece.size(), at);
    if (got <= 0) return std::nullopt;  // the file shrank or cannot be read
    for (ssize_t i = 0; i < got; ++i) digest = (digest ^ piece[static_cast<std::size_t>(i)]) * kFnvPrime;
    at += static_cast<std::uint64_t>(got);
  }
  return digest;
}

}  // namespace velbrook
