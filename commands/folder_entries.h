#pragma once

#include <utility>

#include "base/text.h"

namespace velbrook {

// What a folder holds, as a sync plan asks about it; tests give a plan a folder of their own making.
class FolderEntries {
 public:
  virtual ~FolderEntries() = default;

  // Whether anything has the name `path`, relative to the folder: a file, a folder, a symbolic link
  // (even one that leads nowhere).
  virtual bool Exists(const Text& path) const = 0;
};

// The entries of a folder on disk.
class LocalFolderEntries : public FolderEntries {
 public:
  explicit LocalFolderEntries(Text folder) : folder_(std::move(folder)) {}

  // A path that cannot be looked at (not GB18030, no permission) counts as existing, so that a plan
  // never takes its name.
  bool Exists(const Text& path) const override;

 private:
  Text folder_;
};

}  // namespace velbrook
