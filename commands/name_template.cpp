/*
 * Parses a UTF-8 file-name template into parts split by "/", each a list of literal and field
 * pieces, and renders it for each song. ParseNameTemplate checks the encoding, splits and checks
 * pieces with ParseParts and ParseField, and rejects bad part layouts with PartsError. Only then
 * does it convert literal text to GB18030, so rendering joins texts of one encoding. RenderStem
 * fills each part from NameFields, pads numbers, passes every part through SafeFileNamePart and
 * joins the parts with "/".
 */
#include "commands/name_template.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/code_page.h"
#include "commands/song_file_name.h"

namespace velbrook {
namespace {

constexpr char kLineSeparator[] = " - ";
constexpr char kArtistsSeparator[] = ", ";
constexpr char kPartSeparator = '/';
constexpr std::size_t kMaxPadding = 64;
constexpr char kStandIn[] = "_";
constexpr std::array<std::string_view, 7> kFields = {"artist", "artists", "title", "album",
                                                     "track",  "index",   "id"};

std::string KnownFields() {
  std::string known;
  for (const std::string_view field : kFields) known += (known.empty() ? "" : ", ") + std::string(field);
  return known;
}

// Zero or a negative number, the unknown case, gives empty text, which Padded then leaves empty
// instead of filling with zeros.
std::string NumberText(int number) { return number > 0 ? std::to_string(number) : std::string(); }

Text FieldValue(const NameFields& fields, const std::string& field) {
  if (field == "artist") return fields.artist;
  if (field == "title") return fields.title;
  if (field == "album") return fields.album;
  if (field == "track") return NumberText(fields.track);
  if (field == "index") return NumberText(fields.index);
  if (field == "id") return fields.id;
  // Any field that reaches this line is "artists", because ParseField admits only kFields; {"A",
  // "B"} joins as "A, B".
  Text artists;
  for (const Text& artist : fields.artists) artists += (artists.empty() ? "" : kArtistsSeparator) + artist;
  return artists;
}

std::size_t CharacterCount(const Text& text) {
  const std::string utf8 = TextToUtf8(text);
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the width is in
  // characters: "周" counts as one, though it takes several bytes.
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

Text Padded(Text value, std::size_t width) {
  if (value.empty()) return value;
  const std::size_t count = CharacterCount(value);
  // Example: "7" at width 3 gives "007"; a value already at or beyond the width is kept whole,
  // never cut.
  return count >= width ? value : Text(width - count, '0') + value;
}

// A folder part may not end in a dot or a space: "." and ".." lead elsewhere, and Windows drops
// the trailing ones, so the folder it shows is not the one named.
Text SafeFolderPart(Text part) {
  // Walks back from the end while the last character is a dot or a space and replaces each in
  // place: "a. ." becomes "a___" and ".." becomes "__".
  for (std::size_t at = part.size(); at > 0 && (part[at - 1] == '.' || part[at - 1] == ' '); --at)
    part[at - 1] = kStandIn[0];
  return part;
}

// Parses one "{...}" whose inside is `inside`; an error names it.
std::optional<NameTemplate::Piece> ParseField(const std::string& inside, std::string* error) {
  NameTemplate::Piece piece;
  // Everything before the first colon is the field; with no colon, substr takes the whole inside.
  const std::size_t colon = inside.find(':');
  piece.field = inside.substr(0, colon);
  const std::string shown = "\"{" + inside + "}\"";
  if (piece.field.empty()) {
    *error = "empty field " + shown;
    return std::nullopt;
  }
  if (std::find(kFields.begin(), kFields.end(), piece.field) == kFields.end()) {
    *error = "unknown field " + shown + " (known: " + KnownFields() + ")";
    return std::nullopt;
  }
  if (colon == std::string::npos) return piece;
  // ":0" and the width's digits: at most two, so that the number cannot overflow.
  const std::string padding = inside.substr(colon + 1);
  // Example: "03" passes and gives width 3. "3", "0100" or "03x" fail the test and leave width 0,
  // as does "000", so the next test reports them all; "065" gives 65, which exceeds kMaxPadding.
  const bool digits =
      padding.size() >= 2 && padding.size() <= 3 && padding[0] == '0' &&
      std::all_of(padding.begin(), padding.end(), [](char c) { return c >= '0' && c <= '9'; });
  piece.width = digits ? std::stoul(padding) : 0;
  if (piece.width == 0 || piece.width > kMaxPadding) {
    *error = "bad padding in " + shown + " (a zero and a width up to " + std::to_string(kMaxPadding) +
             ", as in {index:03})";
    return std::nullopt;
  }
  return piece;
}

bool IsDotPart(const NameTemplate::Part& part) {
  return part.size() == 1 && part[0].field.empty() && (part[0].literal == "." || part[0].literal == "..");
}

// Splits `utf8` into parts of pieces; literal text is still UTF-8.
std::optional<std::vector<NameTemplate::Part>> ParseParts(const std::string& utf8, std::string* error) {
  std::vector<NameTemplate::Part> parts(1);
  const auto addLiteral = [&parts](char c) {
    // A new literal piece starts only when the part is empty or its last piece is a field, so
    // consecutive literal characters gather into one piece.
    if (parts.back().empty() || !parts.back().back().field.empty()) parts.back().push_back({});
    parts.back().back().literal += c;
  };
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    const char c = utf8[at];
    // Doubled braces are tested first, so "{{" and "}}" each become one literal brace and never
    // open or close a field.
    if ((c == '{' || c == '}') && at + 1 < utf8.size() && utf8[at + 1] == c) {
      addLiteral(c);
      ++at;
    } else if (c == '{') {
      // The field ends at the next brace of either kind; reaching a "{" first means the field was
      // never closed.
      const std::size_t close = utf8.find_first_of("{}", at + 1);
      if (close == std::string::npos || utf8[close] != '}') {
        *error =
            "unclosed \"{\" at \"" + utf8.substr(at, close == std::string::npos ? close : close - at) + "\"";
        return std::nullopt;
      }
      std::optional<NameTemplate::Piece> piece = ParseField(utf8.substr(at + 1, close - at - 1), error);
      if (!piece) return std::nullopt;
      parts.back().push_back(std::move(*piece));
      at = close;
    } else if (c == '}') {
      *error = "a \"}\" without its \"{\" at \"" + utf8.substr(0, at + 1) + "\" (write \"}}\" for a brace)";
      return std::nullopt;
    } else if (c == kPartSeparator) {
      // A "/" opens a new empty part. Empty parts from a leading, trailing or doubled slash are
      // reported later by PartsError, which looks at the raw text.
      parts.emplace_back();
    } else {
      addLiteral(c);
    }
  }
  return parts;
}

std::optional<std::string> PartsError(const std::vector<NameTemplate::Part>& parts, const std::string& utf8) {
  // These checks run only after ParseParts succeeds, so a brace error is reported before a slash
  // error.
  if (utf8.empty()) return "an empty name template";
  if (utf8.front() == kPartSeparator) return "the name template \"" + utf8 + "\" begins with \"/\"";
  if (utf8.back() == kPartSeparator)
    return "the name template \"" + utf8 + "\" ends with \"/\": no file name";
  for (const NameTemplate::Part& part : parts) {
    if (part.empty()) return "the name template \"" + utf8 + "\" has an empty folder (\"//\")";
    if (IsDotPart(part)) return "the name template \"" + utf8 + "\" has a \"" + part[0].literal + "\" folder";
  }
  return std::nullopt;
}

}  // namespace

NameFields NameFieldsOf(const Text& line, const SongRecord& record, int index) {
  NameFields fields;
  const Text ending = kLineSeparator + record.title;
  // Example: the line "A & B - Song" with title "Song" gives the artist "A & B". A line that does
  // not end in " - Song" takes the first listed artist, or stays empty when there is none.
  if (line.size() >= ending.size() && line.compare(line.size() - ending.size(), ending.size(), ending) == 0) {
    fields.artist = line.substr(0, line.size() - ending.size());
  } else if (!record.artists.empty()) {
    fields.artist = record.artists.front();
  }
  fields.artists = record.artists;
  fields.title = record.title;
  fields.album = record.album;
  fields.track = record.track;
  fields.index = index;
  fields.id = record.id;
  return fields;
}

ParsedNameTemplate ParseNameTemplate(const std::string& utf8) {
  ParsedNameTemplate parsed;
  bool ok = false;
  (void)Utf8ToText(utf8, &ok);
  if (!ok) {
    parsed.error = "the name template is not UTF-8";
    return parsed;
  }
  std::optional<std::vector<NameTemplate::Part>> parts = ParseParts(utf8, &parsed.error);
  if (!parts) return parsed;
  if (std::optional<std::string> error = PartsError(*parts, utf8)) {
    parsed.error = std::move(*error);
    return parsed;
  }
  for (NameTemplate::Part& part : *parts) {
    for (NameTemplate::Piece& piece : part) piece.literal = Utf8ToText(piece.literal);
  }
  parsed.nameTemplate = NameTemplate(std::move(*parts));
  return parsed;
}

Text NameTemplate::RenderStem(const NameFields& fields) const {
  Text stem;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    Text raw;
    for (const Piece& piece : parts_[i])
      raw += piece.field.empty() ? piece.literal : Padded(FieldValue(fields, piece.field), piece.width);
    const bool last = i + 1 == parts_.size();
    // The last part is limited to kMaxSongStemBytes and folder parts to kMaxFileNameBytes, so the
    // ".mp3" that RenderFile adds still fits the name limit.
    Text part = SafeFileNamePart(raw, last ? kMaxSongStemBytes : kMaxFileNameBytes);
    if (last) {
      stem += part.empty() ? Text(kStandIn) : part;
    } else if (!part.empty()) {
      // Example: "{album}/{title}" with an empty album renders just the title, with no leading
      // "/".
      stem += SafeFolderPart(std::move(part)) + kPartSeparator;
    }
  }
  return stem;
}

Text NameTemplate::RenderFile(const NameFields& fields) const { return RenderStem(fields) + kSongExtension; }

}  // namespace velbrook
