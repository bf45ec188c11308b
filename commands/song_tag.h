#pragma once

#include <vector>

#include "base/text.h"

namespace velbrook {

// What a saved song's ID3 tag tells. Texts are GB18030; empty ones (and a track of 0, an empty
// picture) are values the song does not have.
struct SongTag {
  Text title;
  std::vector<Text> artists;  // in list order; written as one value joined by "/"
  Text album;
  int track = 0;
  Bytes picture;  // the front cover, a JPEG or PNG image
  // The ".lrc" text, time tags and all, written as unsynchronised lyrics (USLT). Given an initializer
  // so that the tags made of the other values alone stay whole.
  Text lyrics{};
};

enum class TagOutcome {
  kTagged,   // the file begins with the new tag, and what follows it is what followed the old one
  kNotMpeg,  // the file begins neither with an ID3v2 tag nor with an MPEG audio frame: left as it was
  kFailed,   // the tag could not be written; the file may be damaged and is not to be kept
};

// Writes `tag` as an ID3v2.3 tag, its texts in UTF-16 with a byte-order mark, at the start of the MPEG
// audio file at `path`, in place of the ID3v2 tag it begins with, if any. Frames of that tag are kept
// unless `tag` has a value of their kind (every picture frame goes when `tag` has a picture, every
// lyrics frame when it has lyrics). The
// audio after the tag is never changed: the write is checked against it afterwards.
TagOutcome WriteSongTag(const Text& path, const SongTag& tag);

// "image/jpeg" or "image/png" as the bytes show, from the start and the end of a whole image; null for
// anything else (a web page, another kind of picture, an image cut short).
const char* PictureMimeType(const Bytes& bytes);

}  // namespace velbrook
