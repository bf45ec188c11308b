#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "base/code_page.h"
#include "commands/folder_record.h"
#include "commands/folder_record_lock.h"
#include "commands/replace_file.h"

namespace velbrook {
namespace {

constexpr char kRecordName[] = "state.json";
constexpr char kTemporaryPrefix[] = "state.json.new-";
constexpr char kLockName[] = "lock";
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;
constexpr std::size_t kReadPieceBytes = 64 * 1024;
// A record of a million songs stays far below this; anything larger is no record of ours.
constexpr std::size_t kMaxRecordBytes = 1024 * 1024 * 1024;

// A descriptor closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) (void)::close(fd_);  // a write's failure shows at its fsync, checked before this
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  explicit operator bool() const { return fd_ >= 0; }
  int operator*() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

Descriptor Adopt(int fd) { return Descriptor(fd); }

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

// The record's folder inside `folder`, opened as a directory and never through a symbolic link, so
// that a link planted under its name cannot lead the record elsewhere; created when missing, and
// `folder`'s entry for it flushed so that it outlives a power loss.
Descriptor OpenRecordFolder(int folderFd, std::string* error) {
  if (::mkdirat(folderFd, kRecordFolder, kFolderMode) == 0) {
    if (::fsync(folderFd) != 0) {
      *error = Reason("cannot flush the folder");
      return {};
    }
  } else if (errno != EEXIST) {
    *error = Reason(std::string("cannot create ") + kRecordFolder);
    return {};
  }
  Descriptor fd = Adopt(::openat(folderFd, kRecordFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) *error = Reason(std::string("cannot open ") + kRecordFolder);
  return fd;
}

// Writes `content` into a new file of the record's folder and flushes it; its name, empty on failure.
std::string WriteTemporary(int recordFd, const std::string& content, std::string* error) {
  static std::atomic<unsigned> counter{0};
  const std::string name = kTemporaryPrefix + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  Descriptor fd = Adopt(
      ::openat(recordFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!fd) {
    *error = Reason("cannot create the new record");
    return {};
  }
  if (!WriteWholeContent(*fd, content) || ::fsync(*fd) != 0) {
    *error = Reason("cannot write the new record");
    (void)::unlinkat(recordFd, name.c_str(), 0);  // the old record stays; nothing else can be done
    return {};
  }
  return name;
}

// Removes the new records that writers cut short left in the record's folder. Only the lock's holder
// writes, so none of them is being written now.
void RemoveLeftovers(int recordFd) {
  const int listed = ::dup(recordFd);
  if (listed < 0) return;  // they stay until the next run; they are never read
  std::unique_ptr<DIR, int (*)(DIR*)> folder(::fdopendir(listed), ::closedir);
  if (!folder) {
    (void)::close(listed);  // fdopendir took no ownership
    return;
  }
  const std::string prefix = kTemporaryPrefix;
  while (const dirent* entry = ::readdir(folder.get())) {
    if (std::string(entry->d_name).starts_with(prefix)) (void)::unlinkat(recordFd, entry->d_name, 0);
  }
}

}  // namespace

RecordRead ReadFolderRecord(const Text& folder) {
  RecordRead failure;
  failure.status = RecordStatus::kUnreadable;
  bool utf8 = false;
  const std::string path = TextToUtf8(folder, &utf8) + "/" + kRecordFile;
  if (!utf8 || folder.empty()) {
    failure.error = "the folder's name is not GB18030";
    return failure;
  }
  Descriptor fd = Adopt(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd && errno == ENOENT) return RecordRead{};
  if (!fd) {
    failure.error = Reason("cannot open the record");
    return failure;
  }
  std::string json;
  char piece[kReadPieceBytes];
  for (;;) {
    const ssize_t got = ::read(*fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failure.error = Reason("cannot read the record");
      return failure;
    }
    if (got == 0) break;
    json.append(piece, static_cast<std::size_t>(got));
    if (json.size() > kMaxRecordBytes) {
      failure.status = RecordStatus::kDamaged;
      failure.error = "it is larger than any record";
      return failure;
    }
  }
  return ParseFolderRecord(json);
}

std::string WriteFolderRecord(const Text& folder, const FolderRecord& record) {
  const std::string json = FolderRecordJson(record);
  if (json.empty()) return "a text of the record is not GB18030";
  bool utf8 = false;
  const std::string folderPath = TextToUtf8(folder, &utf8);
  if (!utf8 || folder.empty()) return "the folder's name is not GB18030";
  const Descriptor folderFd = Adopt(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) return Reason("cannot open the folder");
  std::string error;
  const Descriptor recordFd = OpenRecordFolder(*folderFd, &error);
  if (!recordFd) return error;
  const std::string temporary = WriteTemporary(*recordFd, json, &error);
  if (temporary.empty()) return error;
  if (::renameat(*recordFd, temporary.c_str(), *recordFd, kRecordName) != 0) {
    error = Reason("cannot put the new record in place");
    (void)::unlinkat(*recordFd, temporary.c_str(), 0);  // the old record stays; nothing else can be done
    return error;
  }
  // The rename is durable only once the folder that holds both names is flushed.
  if (::fsync(*recordFd) != 0) return Reason("cannot flush the record's folder");
  return {};
}

std::unique_ptr<FolderRecordLock> FolderRecordLock::Take(const Text& folder, std::string* error) {
  bool utf8 = false;
  const std::string folderPath = TextToUtf8(folder, &utf8);
  if (!utf8 || folder.empty()) {
    *error = "the folder's name is not GB18030";
    return nullptr;
  }
  const Descriptor folderFd = Adopt(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folderFd) {
    *error = Reason("cannot open the folder");
    return nullptr;
  }
  const Descriptor recordFd = OpenRecordFolder(*folderFd, error);
  if (!recordFd) return nullptr;
  Descriptor fd = Adopt(::openat(*recordFd, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kFileMode));
  if (!fd) {
    *error = Reason("cannot open the record's lock");
    return nullptr;
  }
  while (::flock(*fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    *error = errno == EWOULDBLOCK ? std::string("another run is using this folder's record")
                                  : Reason("cannot lock the record");
    return nullptr;
  }
  RemoveLeftovers(*recordFd);
  return std::unique_ptr<FolderRecordLock>(new FolderRecordLock(fd.Release()));
}

FolderRecordLock::~FolderRecordLock() {
  (void)::close(fd_);  // closing lets go of the lock; the file holds nothing
}

}  // namespace velbrook
