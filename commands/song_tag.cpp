#include "commands/song_tag.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/code_page.h"
#include "commands/file_reading.h"

namespace velbrook {
namespace {

constexpr std::size_t kId3HeaderBytes = 10;
constexpr std::size_t kId3FooterBytes = 10;
constexpr std::uint8_t kId3FooterFlag = 0x10;
constexpr std::uint8_t kUnusableVersionByte = 0xFF;
constexpr std::uint8_t kSyncsafeLimit = 0x80;
constexpr std::size_t kMpegHeaderBytes = 4;
// ISO 639-2 for "undetermined": lyrics come in any language, and a frame must name one.
constexpr char kLyricsLanguage[] = "und";

// The bytes at the start of a file: enough for an ID3v2 header or an MPEG audio frame header.
using Head = std::array<std::uint8_t, kId3HeaderBytes>;

// The whole length of the ID3v2 tag that `head` begins ("ID3", version, flags, syncsafe size), with
// its footer; nullopt when it begins none.
std::optional<std::uint64_t> Id3TagLength(const Head& head, std::size_t headBytes) {
  if (headBytes < kId3HeaderBytes || head[0] != 'I' || head[1] != 'D' || head[2] != '3') return std::nullopt;
  if (head[3] == kUnusableVersionByte || head[4] == kUnusableVersionByte) return std::nullopt;
  std::uint64_t size = 0;
  for (std::size_t i = 6; i < kId3HeaderBytes; ++i) {
    if (head[i] >= kSyncsafeLimit) return std::nullopt;
    size = (size << 7) | head[i];
  }
  return kId3HeaderBytes + size + ((head[5] & kId3FooterFlag) != 0 ? kId3FooterBytes : 0);
}

// Whether `head` begins an MPEG audio frame: the frame sync, and a version, layer, bitrate and sample
// rate that are not reserved.
bool IsMpegFrameHeader(const Head& head, std::size_t headBytes) {
  if (headBytes < kMpegHeaderBytes || head[0] != 0xFF || (head[1] & 0xE0) != 0xE0) return false;
  const int version = (head[1] >> 3) & 0x3;
  const int layer = (head[1] >> 1) & 0x3;
  const int bitrate = head[2] >> 4;
  const int sampleRate = (head[2] >> 2) & 0x3;
  return version != 1 && layer != 0 && bitrate != 0xF && sampleRate != 3;
}

TagLib::String TagText(const Text& text) { return TagLib::String(TextToUtf8(text), TagLib::String::UTF8); }

void ReplaceTextFrame(TagLib::ID3v2::Tag& id3, const char* id, const Text& value) {
  if (value.empty()) return;
  id3.removeFrames(id);
  auto frame =
      std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id), TagLib::String::UTF16);
  frame->setText(TagText(value));
  id3.addFrame(frame.release());  // the tag owns its frames
}

void ReplaceLyricsFrame(TagLib::ID3v2::Tag& id3, const Text& lyrics) {
  if (lyrics.empty()) return;
  id3.removeFrames("USLT");
  auto frame = std::make_unique<TagLib::ID3v2::UnsynchronizedLyricsFrame>(TagLib::String::UTF16);
  frame->setLanguage(TagLib::ByteVector(kLyricsLanguage));
  frame->setText(TagText(lyrics));
  id3.addFrame(frame.release());  // the tag owns its frames
}

void FillTag(TagLib::ID3v2::Tag& id3, const SongTag& tag) {
  ReplaceTextFrame(id3, "TIT2", tag.title);
  Text artists;
  for (const Text& artist : tag.artists) artists += (artists.empty() ? "" : "/") + artist;
  ReplaceTextFrame(id3, "TPE1", artists);
  ReplaceTextFrame(id3, "TALB", tag.album);
  if (tag.track > 0) ReplaceTextFrame(id3, "TRCK", std::to_string(tag.track));
  ReplaceLyricsFrame(id3, tag.lyrics);
  const char* mimeType = PictureMimeType(tag.picture);
  if (mimeType == nullptr) return;
  id3.removeFrames("APIC");
  auto picture = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
  picture->setTextEncoding(TagLib::String::Latin1);  // the description is empty
  picture->setMimeType(mimeType);
  picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  picture->setPicture(TagLib::ByteVector(reinterpret_cast<const char*>(tag.picture.data()),
                                         static_cast<unsigned>(tag.picture.size())));
  id3.addFrame(picture.release());
}

// The head of the file at `path`, how many of its bytes there are, and the file's size.
struct FileStart {
  Head head{};
  std::size_t headBytes = 0;
  std::uint64_t size = 0;
};

std::optional<FileStart> ReadFileStart(const std::string& path) {
  FileStart start;
  const std::optional<std::uint64_t> size =
      ReadFileHead(path, start.head.data(), start.head.size(), &start.headBytes);
  if (!size) return std::nullopt;
  start.size = *size;
  return start;
}

}  // namespace

const char* PictureMimeType(const Bytes& bytes) {
  // Each kind is told by its start and must end as it ends, so that a picture cut short on the way
  // is no picture.
  static constexpr std::uint8_t kJpegStart[] = {0xFF, 0xD8, 0xFF};
  static constexpr std::uint8_t kJpegEnd[] = {0xFF, 0xD9};
  static constexpr std::uint8_t kPngStart[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr std::uint8_t kPngEnd[] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  const auto startsAndEnds = [&bytes](const auto& start, const auto& end) {
    return bytes.size() >= std::size(start) + std::size(end) &&
           std::equal(std::begin(start), std::end(start), bytes.begin()) &&
           std::equal(std::begin(end), std::end(end),
                      bytes.end() - static_cast<std::ptrdiff_t>(std::size(end)));
  };
  if (startsAndEnds(kJpegStart, kJpegEnd)) return "image/jpeg";
  if (startsAndEnds(kPngStart, kPngEnd)) return "image/png";
  return nullptr;
}

TagOutcome WriteSongTag(const Text& path, const SongTag& tag) {
  bool utf8 = false;
  const std::string native = TextToUtf8(path, &utf8);
  if (!utf8 || native.empty()) return TagOutcome::kFailed;
  const std::optional<FileStart> before = ReadFileStart(native);
  if (!before) return TagOutcome::kFailed;
  std::uint64_t oldTagBytes = 0;
  if (const std::optional<std::uint64_t> length = Id3TagLength(before->head, before->headBytes)) {
    // A tag that claims more than the file holds is no tag to replace: the file stays as it came.
    if (*length > before->size) return TagOutcome::kNotMpeg;
    oldTagBytes = *length;
  } else if (!IsMpegFrameHeader(before->head, before->headBytes)) {
    return TagOutcome::kNotMpeg;
  }
  const std::uint64_t audioBytes = before->size - oldTagBytes;
  const std::optional<std::uint64_t> audioDigest = FileDigest(native, oldTagBytes);
  if (!audioDigest) return TagOutcome::kFailed;

  {
    TagLib::MPEG::File file(native.c_str(), false);
    if (!file.isValid() || file.readOnly()) return TagOutcome::kFailed;
    TagLib::ID3v2::Tag* id3 = file.ID3v2Tag(true);
    if (id3 == nullptr) return TagOutcome::kFailed;
    FillTag(*id3, tag);
    if (!file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                   TagLib::File::DoNotDuplicate)) {
      return TagOutcome::kFailed;
    }
  }  // closed here, so that the check reads what is on disk

  // The library tells no failed write, so the file is checked: a tag of its own length, then the
  // very bytes that followed the old one.
  const std::optional<FileStart> after = ReadFileStart(native);
  if (!after || after->size < audioBytes) return TagOutcome::kFailed;
  const std::uint64_t newTagBytes = after->size - audioBytes;
  // An empty tag is dropped rather than written.
  if (newTagBytes != 0 &&
      Id3TagLength(after->head, after->headBytes) != std::optional<std::uint64_t>(newTagBytes)) {
    return TagOutcome::kFailed;
  }
  if (FileDigest(native, newTagBytes) != audioDigest) return TagOutcome::kFailed;
  return TagOutcome::kTagged;
}

}  // namespace velbrook
