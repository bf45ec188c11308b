#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "commands/song_record.h"

namespace velbrook {

// The template that gives every song the name it has always had: its list line.
inline constexpr char kDefaultNameTemplate[] = "{artist} - {title}";

// What a template can name of one song. Texts are GB18030.
struct NameFields {
  Text artist;                // the first artist as the list line has it, empty name and all
  std::vector<Text> artists;  // every artist, in list order
  Text title;
  Text album;
  int track = 0;   // 0 when unknown
  int index = 0;   // the position in the list, from 1
  std::string id;  // the song id's digits; empty when it has none
};

// The fields of the song at list position `index` (from 1), from its list line and its record. The
// line is "artist - title"; its artist part is the line without " - " and the title at its end, so
// that "{artist} - {title}" gives the line back whatever either holds. A line that does not end so
// takes the record's first artist.
NameFields NameFieldsOf(const Text& line, const SongRecord& record, int index);

struct ParsedNameTemplate;

// A parsed name template: literal text and fields ({artist}, {artists}, {title}, {album}, {track},
// {index}, {id}, each with an optional zero padding such as {index:03}), in parts split by "/".
// "{{" and "}}" stand for braces. Every part is made safe on its own (SafeFileNamePart: controls,
// "/" inside a value, the characters that FAT and NTFS refuse, 255 bytes; the last part leaves room
// for ".mp3" and ".part"), so a value never makes a subfolder and no name leads outside the folder.
class NameTemplate {
 public:
  struct Piece {
    std::string field;  // empty for literal text
    Text literal;
    std::size_t width = 0;  // zero padding in characters; 0 for none
  };
  using Part = std::vector<Piece>;

  // The song's path relative to the folder, without ".mp3": its parts joined by "/". An empty value
  // stays empty (no padding); a folder part that comes out empty is left out; a folder part's
  // trailing dots and spaces become "_" each (so no part is "." or "..", and Windows takes every
  // folder); a file part that comes out empty is "_".
  Text RenderStem(const NameFields& fields) const;

  // RenderStem with ".mp3".
  Text RenderFile(const NameFields& fields) const;

 private:
  friend ParsedNameTemplate ParseNameTemplate(const std::string& utf8);

  // The parts that ParseNameTemplate checked, literal texts in GB18030.
  explicit NameTemplate(std::vector<Part> parts) : parts_(std::move(parts)) {}

  std::vector<Part> parts_;
};

// What ParseNameTemplate gives: a template, or an error message in UTF-8 that names the offending
// piece.
struct ParsedNameTemplate {
  std::optional<NameTemplate> nameTemplate;
  std::string error;
};

// Parses a template given in UTF-8. Errors: an unknown field, an unclosed "{" or a lone "}", an empty
// field, a padding other than ":0" and one or two digits (a width from 1 to 64), a "/" at the start or
// the end, an empty part ("//"), a part that is "." or "..", text that is not UTF-8, an empty template.
ParsedNameTemplate ParseNameTemplate(const std::string& utf8);

}  // namespace velbrook
