#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace velbrook {

// Reads of a local file (its path in the file system's own encoding), for checks of what a write
// left on disk.

// Reads up to `capacity` bytes from the start of the regular file at `path` into `head`, their count
// into `*headBytes`; gives the file's size, nullopt when it cannot be read.
std::optional<std::uint64_t> ReadFileHead(const std::string& path, std::uint8_t* head, std::size_t capacity,
                                          std::size_t* headBytes);

// A 64-bit digest (FNV-1a) of the bytes of the regular file at `path` from `offset` to its end;
// nullopt when it cannot be read whole.
std::optional<std::uint64_t> FileDigest(const std::string& path, std::uint64_t offset);

}  // namespace velbrook
