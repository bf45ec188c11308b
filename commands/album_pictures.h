#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "base/text.h"

namespace velbrook {

// The album pictures of one run. Albums repeat across a playlist, so each address is fetched at most
// once and its picture kept in memory while the run lasts (up to kMaxKeptBytes in all; past that a
// picture serves its own song only).
class AlbumPictures {
 public:
  static constexpr std::uint64_t kMaxPictureBytes = std::uint64_t{10} << 20;
  static constexpr std::uint64_t kMaxKeptBytes = std::uint64_t{256} << 20;

  // The picture at `url` when it can be had within 10 MiB and 30 s with a success status and is a
  // JPEG or PNG image; empty otherwise (no address, an error status, a web page, too large, a broken
  // connection).
  Bytes Picture(const Text& url);

  // How many requests the pictures took.
  std::size_t RequestCount() const { return requests_; }

 private:
  Bytes Fetch(const Text& url);

  std::map<Text, Bytes> kept_;  // by address; empty for an address that gave no picture
  std::uint64_t keptBytes_ = 0;
  std::size_t requests_ = 0;
};

}  // namespace velbrook
