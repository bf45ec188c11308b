/*
 * Hand-builds gzip, zlib and raw deflate streams out of stored blocks, with CRC-32 and Adler-32
 * trailers computed here. GzipOfZeros instead drives zlib's deflate over a reused buffer of zeros,
 * so its memory use does not grow with `length`. FillPattern and PatternBytes produce reproducible
 * bytes from a stateless hash of the seed and the word index, so any slice can be made without the
 * bytes before it.
 */
#include "tests/support/encoding.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace velbrook::test_support {
namespace {

// A stored deflate block carries at most this many bytes.
constexpr std::size_t kStoredBlockMaxBytes = 65535;

// Writes `bytes` bytes, low byte first: 0x1234 with 2 gives 0x34 then 0x12.
void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// Writes the most significant byte first, the order the zlib stream trailer uses.
void AppendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
}

// Each entry is byte n after eight bitwise division steps, so Crc32 can consume a whole byte per
// table lookup.
std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) {
      c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    table[n] = c;
  }
  return table;
}

// Pure function of x with no state kept between calls, which FillPattern needs so that any word
// can be recomputed on its own.
std::uint64_t SplitMix64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace

// Uses a do-while so that empty input still produces one final stored block of length 0; a deflate
// stream needs at least one block.
std::string RawDeflateEncode(std::string_view data) {
  std::string out;
  // Each block adds 5 bytes: the header byte plus LEN and NLEN.
  out.reserve(data.size() + (data.size() / kStoredBlockMaxBytes + 1) * 5);
  std::size_t offset = 0;
  do {
    // Example: 70000 bytes become blocks of 65535 and 4465, and only the second is marked last.
    const std::size_t size = std::min(kStoredBlockMaxBytes, data.size() - offset);
    const bool last = offset + size == data.size();
    // BFINAL in bit 0, BTYPE 00 (stored); the rest of the byte is padding up to the boundary.
    out.push_back(static_cast<char>(last ? 1 : 0));
    AppendLittleEndian(out, static_cast<std::uint32_t>(size), 2);
    // NLEN is the one's complement of LEN, which the stored-block format requires.
    AppendLittleEndian(out, static_cast<std::uint32_t>(~size & 0xFFFF), 2);
    out.append(data.substr(offset, size));
    offset += size;
  } while (offset < data.size());
  return out;
}

std::string GzipEncode(std::string_view data) {
  // ID1 ID2, CM 8 (deflate), no flags, no time, no extra flags, OS 255 (unknown).
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  out += RawDeflateEncode(data);
  AppendLittleEndian(out, Crc32(data), 4);
  // ISIZE is the input length modulo 2^32.
  AppendLittleEndian(out, static_cast<std::uint32_t>(data.size() & 0xFFFFFFFFu), 4);
  return out;
}

std::string DeflateEncode(std::string_view data) {
  // CMF 0x78 (deflate, 32 KiB window), FLG 0x01 so that CMF*256+FLG is a multiple of 31.
  std::string out("\x78\x01", 2);
  out += RawDeflateEncode(data);
  // The Adler-32 of the uncompressed data, written big-endian as the zlib format requires.
  AppendBigEndian32(out, Adler32(data));
  return out;
}

// Window bits of 15 + 16 make zlib write a gzip wrapper instead of a zlib one. Z_RLE suits a
// single run of one byte. An init failure returns an empty string.
std::string GzipOfZeros(std::uint64_t length) {
  constexpr int kGzipWindowBits = 15 + 16;
  constexpr int kMemoryLevel = 8;
  constexpr std::size_t kPieceBytes = 1 << 20;
  const std::string zeros(kPieceBytes, '\0');
  std::string out;
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_RLE) != Z_OK) {
    return out;
  }
  char chunk[16384];
  std::uint64_t left = length;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    // Feeds the same buffer of zeros again each round. The last piece may be short, and a length
    // of 0 goes straight to Z_FINISH with no input.
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPieceBytes));
    left -= piece;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(piece);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      stream.next_out = reinterpret_cast<Bytef*>(chunk);
      stream.avail_out = sizeof(chunk);
      status = deflate(&stream, flush);
      out.append(chunk, sizeof(chunk) - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status == Z_OK));
    // A finishing round that does not end the stream ends the loop; otherwise the loop would
    // repeat with no input left.
    if (flush == Z_FINISH && status != Z_STREAM_END) break;
  }
  (void)deflateEnd(&stream);  // the output is complete; the stream's memory goes either way
  return out;
}

// Register starts all ones and is inverted at the end, one table lookup per byte.
std::uint32_t Crc32(std::string_view data) {
  static const std::array<std::uint32_t, 256> table = MakeCrcTable();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : data) {
    crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

// Reducing after each byte keeps both sums below the modulus, so nothing overflows. Worked
// example: "a" (97) gives a = 98 and b = 98, so the result is 0x00620062.
std::uint32_t Adler32(std::string_view data) {
  constexpr std::uint32_t kModulus = 65521;
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (const char ch : data) {
    a = (a + static_cast<unsigned char>(ch)) % kModulus;
    b = (b + a) % kModulus;
  }
  return (b << 16) | a;
}

void FillPattern(std::uint32_t seed, std::uint64_t offset, char* out, std::size_t size) {
  // Each aligned 8-byte word of the pattern is one hash of (seed, word index).
  std::size_t written = 0;
  while (written < size) {
    const std::uint64_t position = offset + written;
    // With the seed shifted above bit 40, different seeds give different hash inputs for every
    // word index below 2^40.
    const std::uint64_t word = SplitMix64((static_cast<std::uint64_t>(seed) << 40) ^ (position / 8));
    // Example, offset 5 and size 6: word 0 supplies its bytes 5 to 7 (take 3), then word 1
    // supplies its bytes 0 to 2.
    const std::size_t inWord = static_cast<std::size_t>(position % 8);
    const std::size_t take = std::min<std::size_t>(8 - inWord, size - written);
    unsigned char bytes[8];
    // Takes the word's bytes low first, independent of the host's byte order.
    for (int i = 0; i < 8; ++i) {
      bytes[i] = static_cast<unsigned char>(word >> (8 * i));
    }
    std::memcpy(out + written, bytes + inWord, take);
    written += take;
  }
}

std::string PatternBytes(std::uint64_t length, std::uint32_t seed) {
  std::string out(static_cast<std::size_t>(length), '\0');
  // Starts at offset 0, so a substring of this equals FillPattern called with the same seed,
  // offset and size.
  FillPattern(seed, 0, out.data(), out.size());
  return out;
}

}  // namespace velbrook::test_support
