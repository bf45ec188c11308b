#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace velbrook::inet::detail {

// Undoes the content coding of a body sent gzip- or deflate-encoded, piece by piece into the reader's
// own buffer, so that no more of a body is held decoded than its reader asks for, however far it
// expands. It knows whether the stream reached its end, which the body's framing cannot tell: a
// stream cut short can arrive in a body that is whole by its length, its chunks or its close.
class ContentDecoder {
 public:
  enum class Coding { kGzip, kDeflate };

  // The coding that a Content-Encoding value names, "identity" entries left aside. No coding gives
  // nullopt with `*known` true; a coding this decoder cannot undo (another, or several) nullopt with
  // `*known` false.
  static std::optional<Coding> CodingOf(std::string_view contentEncoding, bool* known);

  explicit ContentDecoder(Coding coding);
  ~ContentDecoder();
  ContentDecoder(const ContentDecoder&) = delete;
  ContentDecoder& operator=(const ContentDecoder&) = delete;

  // Decodes from `in` into `out`; `*consumed` and `*produced` tell how much of each. Some of the
  // input is consumed or some output produced whenever both have room. False when the data is no
  // stream of the coding (or memory runs out); the decoder is spent then.
  bool Decode(std::string_view in, char* out, std::size_t outSize, std::size_t* consumed,
              std::size_t* produced);

  // Whether everything given so far forms whole streams: gzip members up to their trailers, or one
  // deflate stream up to its final block. True before any input, since an empty body holds no
  // stream to break.
  bool Whole() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velbrook::inet::detail
