#pragma once

#include <memory>
#include <string>

#include "base/text.h"

namespace velbrook {

// Holds a folder's record for one process while it lives, so that two runs into the same folder
// never interleave their plans and records. The system lets go of it when the process ends, however
// it ends.
class FolderRecordLock {
 public:
  // Takes the lock of `folder` without waiting, creating the record's folder when missing; null, with
  // the reason in UTF-8 in `error`, when another holder has it or it cannot be had.
  static std::unique_ptr<FolderRecordLock> Take(const Text& folder, std::string* error);

  ~FolderRecordLock();
  FolderRecordLock(const FolderRecordLock&) = delete;
  FolderRecordLock& operator=(const FolderRecordLock&) = delete;

 private:
  explicit FolderRecordLock(int fd) : fd_(fd) {}

  int fd_;
};

}  // namespace velbrook
