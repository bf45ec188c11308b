#include "web/content_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>

#include "base/ascii_text.h"

namespace velbrook::inet::detail {
namespace {

constexpr int kWindowBits = 15;
// zlib takes either wrapper, gzip or zlib, with this added to the window bits.
constexpr int kDetectWrapper = 32;
constexpr int kZlibMethodDeflate = 8;
constexpr int kZlibLargestWindowCode = 7;
constexpr int kZlibHeaderCheck = 31;
constexpr std::size_t kZlibHeaderBytes = 2;

// zlib counts in unsigned int; larger pieces go in several calls.
constexpr std::size_t kLargestPiece = std::numeric_limits<uInt>::max();

// Whether the first two bytes of a deflate body are a zlib header, as HTTP's "deflate" names; some
// servers send the raw deflate stream without it.
bool IsZlibHeader(const std::array<unsigned char, kZlibHeaderBytes>& bytes) {
  const unsigned method = bytes[0] & 0x0Fu;
  const unsigned window = bytes[0] >> 4;
  return method == kZlibMethodDeflate && window <= kZlibLargestWindowCode &&
         ((bytes[0] << 8) | bytes[1]) % kZlibHeaderCheck == 0;
}

}  // namespace

struct ContentDecoder::Impl {
  Coding coding = Coding::kGzip;
  z_stream stream{};
  bool initialised = false;
  bool spent = false;
  bool started = false;  // some input was given
  bool ended = false;    // the last stream reached its end and nothing followed yet
  // A deflate body waits for two bytes before it is known whether they are a zlib header.
  std::array<unsigned char, kZlibHeaderBytes> head{};
  std::size_t headSize = 0;
  std::size_t headLeft = 0;  // of `head`, not yet inflated

  ~Impl() {
    if (initialised) (void)inflateEnd(&stream);  // nothing to report on the way out
  }

  bool Init(int windowBits) {
    initialised = inflateInit2(&stream, windowBits) == Z_OK;
    return initialised;
  }

  // Inflates what `stream` holds into its output. A gzip body may hold several members one after the
  // other; after the end of a deflate stream nothing may follow.
  bool Inflate() {
    while (stream.avail_in > 0 && stream.avail_out > 0) {
      if (ended) {
        if (coding != Coding::kGzip || inflateReset(&stream) != Z_OK) return false;
        ended = false;
      }
      const int status = inflate(&stream, Z_NO_FLUSH);
      if (status == Z_STREAM_END) {
        ended = true;
      } else if (status != Z_OK) {
        return false;  // Z_BUF_ERROR included: with room on both sides it means no progress at all
      }
    }
    return true;
  }

  // A deflate body's first bytes, kept until they tell the wrapper. False when they are not all there.
  bool TakeHead(std::string_view* in, std::size_t* consumed) {
    // Byte by byte: a bulk copy here makes GCC 12's optimiser warn of a write past the two bytes.
    while (headSize < kZlibHeaderBytes && !in->empty()) {
      head[headSize++] = static_cast<unsigned char>(in->front());
      in->remove_prefix(1);
      ++*consumed;
    }
    if (headSize < kZlibHeaderBytes) return false;
    headLeft = kZlibHeaderBytes;
    if (!Init(IsZlibHeader(head) ? kWindowBits : -kWindowBits)) spent = true;
    return !spent;
  }

  bool Feed(const unsigned char* data, std::size_t size, std::size_t* left) {
    stream.next_in = const_cast<Bytef*>(data);  // zlib's input pointer is not const; it never writes
    stream.avail_in = static_cast<uInt>(size);
    const bool ok = Inflate();
    *left = stream.avail_in;
    return ok;
  }
};

std::optional<ContentDecoder::Coding> ContentDecoder::CodingOf(std::string_view contentEncoding,
                                                               bool* known) {
  std::optional<Coding> coding;
  int codings = 0;
  *known = true;
  while (!contentEncoding.empty()) {
    const std::size_t comma = std::min(contentEncoding.find(','), contentEncoding.size());
    const std::string_view name = TrimBlanksAndTabs(contentEncoding.substr(0, comma));
    contentEncoding.remove_prefix(std::min(comma + 1, contentEncoding.size()));
    if (name.empty() || EqualsIgnoringAsciiCase(name, "identity")) continue;
    ++codings;
    if (EqualsIgnoringAsciiCase(name, "gzip") || EqualsIgnoringAsciiCase(name, "x-gzip")) {
      coding = Coding::kGzip;
    } else if (EqualsIgnoringAsciiCase(name, "deflate")) {
      coding = Coding::kDeflate;
    } else {
      *known = false;
    }
  }
  if (codings > 1) *known = false;
  return *known ? coding : std::nullopt;
}

ContentDecoder::ContentDecoder(Coding coding) : impl_(std::make_unique<Impl>()) {
  impl_->coding = coding;
  if (coding == Coding::kGzip && !impl_->Init(kWindowBits + kDetectWrapper)) impl_->spent = true;
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::Decode(std::string_view in, char* out, std::size_t outSize, std::size_t* consumed,
                            std::size_t* produced) {
  Impl& impl = *impl_;
  *consumed = 0;
  *produced = 0;
  if (impl.spent) return false;
  in = in.substr(0, kLargestPiece);
  outSize = std::min(outSize, kLargestPiece);
  if (!in.empty()) impl.started = true;
  if (!impl.initialised && !impl.TakeHead(&in, consumed)) return !impl.spent;
  impl.stream.next_out = reinterpret_cast<Bytef*>(out);
  impl.stream.avail_out = static_cast<uInt>(outSize);
  bool ok = true;
  if (impl.headLeft > 0) {
    ok = impl.Feed(impl.head.data() + kZlibHeaderBytes - impl.headLeft, impl.headLeft, &impl.headLeft);
  }
  if (ok && impl.headLeft == 0 && !in.empty()) {
    std::size_t left = 0;
    ok = impl.Feed(reinterpret_cast<const unsigned char*>(in.data()), in.size(), &left);
    *consumed += in.size() - left;
  }
  *produced = outSize - impl.stream.avail_out;
  if (!ok) impl.spent = true;
  return ok;
}

bool ContentDecoder::Whole() const {
  return !impl_->spent && (!impl_->started || (impl_->ended && impl_->headLeft == 0));
}

}  // namespace velbrook::inet::detail
