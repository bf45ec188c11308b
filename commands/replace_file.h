#pragma once

#include <string>

namespace velbrook {

// Writes `content` into a new temporary file beside `path` and renames it to `path`, so that a reader
// sees the old file or the whole new one, never a part. False when that fails; the temporary file is
// then gone and `path` unchanged. `path` is in the file system's own encoding.
bool ReplaceFile(const std::string& path, const std::string& content);

// Writes all of `content` to the open file `fd`, through short writes and interrupted calls. False,
// with errno telling why, when a write fails.
bool WriteWholeContent(int fd, const std::string& content);

}  // namespace velbrook
