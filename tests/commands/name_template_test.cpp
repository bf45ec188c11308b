// Name templates: the default gives every line the name it has always had, fields and padding,
// subfolders, values that would lead elsewhere, and the errors that name what is wrong.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/name_template.h"
#include "commands/song_file_name.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Gb;
using test_support::Repeat;

NameTemplate Parsed(const std::string& text) {
  ParsedNameTemplate parsed = ParseNameTemplate(text);
  EXPECT_TRUE(parsed.nameTemplate) << text << ": " << parsed.error;
  return parsed.nameTemplate ? *parsed.nameTemplate : *ParseNameTemplate("-").nameTemplate;
}

// The record that a playlist page gives with the line "artist - title": every artist's name but the
// empty ones.
SongRecord RecordOf(const std::string& artist, const std::string& title, const std::string& second = {}) {
  SongRecord record;
  record.title = Gb(title);
  for (const std::string& name : {artist, second}) {
    if (!name.empty()) record.artists.push_back(Gb(name));
  }
  return record;
}

TEST(NameTemplateTest, TheDefaultTemplateGivesEveryLineTheNameItHasAlways) {
  struct Case {
    const char* what;
    std::string artist;
    std::string title;
  };
  const Case cases[] = {
      {"plain", "周杰伦", "晴天"},
      {"a title holding the separator", "A", "Live - 2004 - Remaster"},
      {"an artist holding the separator", "A - B", "C"},
      {"no artist", "", "Title"},
      {"no title", "Artist", ""},
      {"neither", "", ""},
      {"separators and dots", "..", "../x/y"},
      {"controls and line ends", "a\x01\x7f", "b\t\xc2\x85\xe2\x80\xa8"},
      {"characters that removable disks refuse", "a:b*c?", "\"<>|\\"},
      {"trail bytes that read as \\ and |", "乗亅", "億"},
      {"a long line cut at a character", Repeat("歌", 40), Repeat("🎸", 60)},
      {"an artist past the limit alone", std::string(300, 'x'), "T"},
      {"a line at the limit", std::string(120, 'a'), std::string(123, 'b')},
      {"a line just past it", std::string(120, 'a'), std::string(124, 'b')},
      {"trailing dots and spaces", "A.", "B. "},
  };
  const NameTemplate byDefault = Parsed(kDefaultNameTemplate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Text line = Gb(c.artist + " - " + c.title);
    EXPECT_EQ(TextToUtf8(byDefault.RenderStem(NameFieldsOf(line, RecordOf(c.artist, c.title, "Other"), 7))),
              TextToUtf8(SongFileStem(line)));
    EXPECT_EQ(byDefault.RenderFile(NameFieldsOf(line, RecordOf(c.artist, c.title), 1)),
              SongFileStem(line) + kSongExtension);
  }
}

TEST(NameTemplateTest, FieldsComeFromTheLineAndTheRecord) {
  SongRecord record = RecordOf("Second", "Title", "Third");
  record.album = Gb("叶惠美");
  record.track = 3;
  record.id = "18446744073709551615";
  // The page's first artist has an empty name: the line shows none, the record's list skips it.
  const NameFields fields = NameFieldsOf(Gb(" - Title"), record, 12);
  EXPECT_EQ(fields.artist, "");
  EXPECT_EQ(fields.artists, (std::vector<Text>{"Second", "Third"}));
  EXPECT_EQ(fields.album, Gb("叶惠美"));
  EXPECT_EQ(fields.track, 3);
  EXPECT_EQ(fields.index, 12);
  EXPECT_EQ(fields.id, "18446744073709551615");
  // A line that does not end in its title takes the record's first artist.
  EXPECT_EQ(NameFieldsOf("Someone else's line", record, 1).artist, "Second");
}

TEST(NameTemplateTest, TemplatesMakeSafePathsWithinTheFolder) {
  struct Case {
    const char* what;
    std::string nameTemplate;
    std::string album;
    std::string title;
    int track;
    std::string path;
  };
  const Case cases[] = {
      {"subfolders and padding", "{album}/{track:02} {title}", "叶惠美", "晴天", 3, "叶惠美/03 晴天.mp3"},
      {"every field", "{index:03}-{id}-{artist}-{artists}-{album}-{track}-{title}", "Al", "T", 9,
       "007-42-A-A, B-Al-9-T.mp3"},
      {"padding counts characters", "{title:04}", "", "歌", 0, "000歌.mp3"},
      {"a value wider than the padding", "{index:01}", "", "T", 0, "7.mp3"},
      {"an unknown track stays empty", "{track:02} {title}", "", "T", 0, " T.mp3"},
      {"braces written twice", "{{{title}}}", "", "T", 0, "{T}.mp3"},
      {"a / in a value makes no folder", "{album}/{title}", "a/b", "c/d", 0, "a_b/c_d.mp3"},
      {"a value of ..", "{album}/{title}", "..", "..", 0, "__/...mp3"},
      {"a value of .", "{album}/x", ".", "", 0, "_/x.mp3"},
      {"trailing dots and spaces of a folder", "{album}/{title}", "Vol. 1 .", "T.", 0, "Vol. 1__/T..mp3"},
      {"an empty folder is left out", "{album}/{title}", "", "T", 0, "T.mp3"},
      {"an empty file name", "{album}/{title}", "A", "", 0, "A/_.mp3"},
      {"controls and refused characters in folders", "{album}/{title}", "a:\x01", "b", 0, "a：_/b.mp3"},
      {"a folder cut at 255 bytes", "{album}/{title}", std::string(300, 'x'), "T", 0,
       std::string(255, 'x') + "/T.mp3"},
      {"a file name cut at 246 bytes", "a/{title}", "", Repeat("歌", 90), 0,
       "a/" + Repeat("歌", 82) + ".mp3"},
      {"literal text made safe", "a:b/{title}?", "", "T", 0, "a：b/T？.mp3"},
  };
  SongRecord record = RecordOf("A", "", "B");
  record.id = "42";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record.title = Gb(c.title);
    record.album = Gb(c.album);
    record.track = c.track;
    const NameTemplate nameTemplate = Parsed(c.nameTemplate);
    EXPECT_EQ(TextToUtf8(nameTemplate.RenderFile(NameFieldsOf(Gb("A - " + c.title), record, 7))), c.path);
  }
}

TEST(NameTemplateTest, AMalformedTemplateIsAnErrorThatNamesWhatIsWrong) {
  struct Case {
    std::string nameTemplate;
    std::string named;
  };
  const Case cases[] = {
      {"{artist} - {titel}", "unknown field \"{titel}\""},
      {"{Title}", "unknown field \"{Title}\""},
      {"{}", "empty field \"{}\""},
      {"{:03}", "empty field \"{:03}\""},
      {"{title", "unclosed \"{\" at \"{title\""},
      {"{ti{tle}", "unclosed \"{\" at \"{ti\""},
      {"title}", "a \"}\" without its \"{\" at \"title}\""},
      {"{index:3}", "bad padding in \"{index:3}\""},
      {"{index:00}", "bad padding in \"{index:00}\""},
      {"{index:065}", "bad padding in \"{index:065}\""},
      {"{index:0003}", "bad padding in \"{index:0003}\""},
      {"{index:0x}", "bad padding in \"{index:0x}\""},
      {"{index:}", "bad padding in \"{index:}\""},
      {"/{title}", "begins with \"/\""},
      {"{album}/", "ends with \"/\""},
      {"{album}//{title}", "an empty folder"},
      {"../{title}", "a \"..\" folder"},
      {"{album}/./{title}", "a \".\" folder"},
      {"", "an empty name template"},
      {"\xff{title}", "not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameTemplate);
    const ParsedNameTemplate parsed = ParseNameTemplate(c.nameTemplate);
    EXPECT_FALSE(parsed.nameTemplate);
    EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
  }
  // The widest padding is still taken, and so is a folder of dots that is more than "..".
  EXPECT_TRUE(ParseNameTemplate("{index:064}").nameTemplate);
  EXPECT_TRUE(ParseNameTemplate(".../{title}").nameTemplate);
}

}  // namespace
}  // namespace velbrook
