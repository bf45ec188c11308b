/*
 * Builds byte fixtures for the song tests: MPEG audio frames, an ID3v2.4 tag with a few text
 * frames, bytes that open like FLAC, and JPEG and PNG images of a chosen size. It also reads files
 * back, reads ID3v2 tags through TagLib, runs python3 scripts whose "key=value" lines become a
 * map, and turns bytes into hex.
 */
#include "tests/commands/song_files.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace velbrook::test {
namespace {

constexpr unsigned char kFrameHeader[] = {0xFF, 0xFB, 0x90, 0x64};  // MPEG-1 L3, 128 kbit/s, 44.1 kHz
constexpr std::size_t kFrameBytes = 417;                            // 144 * 128000 / 44100

// A frame of ID3v2.4 source: id, syncsafe size, no flags, then the body.
std::string Id3v24Frame(const std::string& id, const std::string& body) {
  std::string frame = id;
  const std::size_t size = body.size();
  // Syncsafe means seven bits per byte, highest first, so bodies up to 2^28 - 1 bytes fit; a body
  // of 200 bytes gives 00 00 01 48.
  for (int shift = 21; shift >= 0; shift -= 7) frame += static_cast<char>((size >> shift) & 0x7F);
  frame += std::string(2, '\0');
  return frame + body;
}

// 03 is ID3v2.4's encoding byte for UTF-8.
std::string Utf8Text(const std::string& text) { return std::string(1, '\x03') + text; }

}  // namespace

std::string MpegAudio(std::size_t frames) {
  std::string audio;
  for (std::size_t i = 0; i < frames; ++i) {
    std::string frame(reinterpret_cast<const char*>(kFrameHeader), sizeof kFrameHeader);
    frame.resize(kFrameBytes, '\0');
    // The ancillary bytes at the frame's end carry the frame's number.
    frame[kFrameBytes - 2] = static_cast<char>(i >> 8);
    frame[kFrameBytes - 1] = static_cast<char>(i & 0xFF);
    audio += frame;
  }
  return audio;
}

std::string HostId3Tag() {
  // The COMM body is the encoding byte, the language "eng", an empty description closed by a zero
  // byte, then "kept". The literal is split after "\x03" so that the hex escape does not take in
  // the "e" that follows.
  const std::string frames = Id3v24Frame("TIT2", Utf8Text("Host title")) +
                             Id3v24Frame("TCON", Utf8Text("Jazz")) +
                             Id3v24Frame("TALB", Utf8Text("Host album")) +
                             Id3v24Frame("COMM", std::string("\x03"
                                                             "eng",
                                                             4) +
                                                     std::string(1, '\0') + "kept") +
                             std::string(64, '\0');  // padding
  std::string tag = "ID3";
  // Major version 4, revision 0 and no flags; the size after them counts the frames and the
  // padding, not the ten-byte header.
  tag += '\x04';
  tag += '\0';
  tag += '\0';
  for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((frames.size() >> shift) & 0x7F);
  return tag + frames;
}

std::string FlacLikeBytes() {
  std::string flac = "fLaC";
  // A metadata block header: 0x80 marks the last block of type 0, and 0x22 gives its length of 34
  // bytes.
  flac += std::string("\x80\x00\x00\x22", 4);
  flac.resize(2000, '\x5A');
  return flac;
}

std::string JpegBytes(std::size_t bytes) {
  std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  // The result is exactly `bytes` long from 22 up; for 2 to 21 the loop adds nothing and 22 bytes
  // come back.
  for (std::size_t i = 0; jpeg.size() < bytes - 2; ++i) jpeg += static_cast<char>(i * 7);
  return jpeg + "\xFF\xD9";
}

std::string PngBytes(std::size_t bytes) {
  std::string png("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
  // An empty IEND chunk with its fixed CRC; the result is exactly `bytes` long from 28 up.
  const std::string end("\0\0\0\0IEND\xAE\x42\x60\x82", 12);
  for (std::size_t i = 0; png.size() < bytes - end.size(); ++i) png += static_cast<char>(i * 13);
  return png + end;
}

std::optional<ReadTag> ReadSongTag(const std::string& path) {
  // The false skips reading audio properties; only the tag is wanted.
  TagLib::MPEG::File file(path.c_str(), false);
  if (!file.isValid()) return std::nullopt;
  ReadTag read;
  // A valid file without an ID3v2 tag gives a ReadTag left as default-constructed.
  if (!file.hasID3v2Tag()) return read;
  TagLib::ID3v2::Tag* tag = file.ID3v2Tag();
  read.version = static_cast<int>(tag->header()->majorVersion());
  read.tagBytes = tag->header()->completeTagSize();
  const auto text = [tag](const char* id) {
    const TagLib::ID3v2::FrameList frames = tag->frameList(id);
    return frames.isEmpty() ? std::string() : frames.front()->toString().to8Bit(true);
  };
  read.title = text("TIT2");
  read.artist = text("TPE1");
  read.album = text("TALB");
  read.track = text("TRCK");
  read.genre = text("TCON");
  // Stays true when none of the four frames is present; any of them that is not a text frame or
  // not in UTF16 makes it false.
  read.textsInUtf16 = true;
  for (const char* id : {"TIT2", "TPE1", "TALB", "TRCK"}) {
    for (TagLib::ID3v2::Frame* frame : tag->frameList(id)) {
      const auto* textFrame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame);
      // As read from the file: UTF16 is the encoding byte 1, UTF-16 with a byte-order mark.
      if (textFrame == nullptr || textFrame->textEncoding() != TagLib::String::UTF16) {
        read.textsInUtf16 = false;
      }
    }
  }
  for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
    const auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (picture == nullptr) continue;
    const TagLib::ByteVector bytes = picture->picture();
    read.pictures.push_back({picture->mimeType().to8Bit(true), static_cast<int>(picture->type()),
                             std::string(bytes.data(), bytes.size())});
  }
  return read;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> PythonReading(const std::string& script, const std::string& path) {
  static constexpr char kPython[] = "/usr/bin/python3";
  std::map<std::string, std::string> facts;
  // stderr is merged into the pipe, so Python's errors come back as lines without '=' and gather
  // under "error".
  const std::string command = std::string(kPython) + " -c '" + script + "' '" + path + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) {
    facts["error"] = "python3 could not be started";
    return facts;
  }
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    output.append(buffer, got);
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      facts["error"] += line + "\n";
    } else {
      // The line splits at its first '=', so "title=A=B" gives "A=B"; a later line with the same
      // key replaces an earlier one.
      facts[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return facts;
}

std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Two lowercase digits per byte, high half first: "\x1F\xA0" gives "1fa0".
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

}  // namespace velbrook::test
