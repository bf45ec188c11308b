#pragma once

#include <cstddef>

#include "base/text.h"

namespace velbrook {

inline constexpr char kSongExtension[] = ".mp3";
// A song downloads into its target's name with this suffix and takes the target's name only once
// it is complete.
inline constexpr char kPartialSuffix[] = ".part";
// The longest file name, in bytes of its UTF-8 form, that the file systems here take.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// `part` as one part of a path: "/", the control characters (C0, DEL and C1)
// and the line ends U+0085, U+2028 and U+2029 become "_"; \ : * ? " < > |, which FAT32, exFAT and Windows
// shares refuse, become their full-width forms ＼ ： ＊ ？ ＂ ＜ ＞ ｜; and the end is cut at a character
// boundary so that its UTF-8 form holds at most `maxBytes` bytes. A text that is not GB18030 comes back
// uncut: it cannot be named on disk at all, and opening it fails later on.
Text SafeFileNamePart(const Text& part, std::size_t maxBytes);

// The UTF-8 bytes that a song's file stem may hold: what kMaxFileNameBytes leaves beside ".mp3" and
// ".part".
inline constexpr std::size_t kMaxSongStemBytes =
    kMaxFileNameBytes - (sizeof kSongExtension - 1) - (sizeof kPartialSuffix - 1);

// The list line as a file name without its extension, SafeFileNamePart(line, kMaxSongStemBytes), so
// that the name with ".mp3" and ".part" stays within kMaxFileNameBytes.
Text SongFileStem(const Text& line);

// Where a song of the list is saved: the folder, exactly one "/", the file stem of the line, ".mp3".
// The file lies directly inside the folder whatever the line holds.
Text SongTargetPath(const Text& folder, const Text& line);

}  // namespace velbrook
