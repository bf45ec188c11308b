// Characters beyond ASCII that control a terminal or end a line for players (the C1 controls, NEXT
// LINE among them, and the line and paragraph separators) become "_" in file names and in every line
// of the playlist file, as the ASCII controls do.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/playlist_file.h"
#include "commands/song_file_name.h"

namespace velbrook {
namespace {

struct Case {
  const char* what;
  std::string line;   // UTF-8
  std::string shown;  // the line as a file name and in the playlist file
};

const Case kCases[] = {
    {"the first and last C1 controls", "a\u0080b\u009Fc", "a_b_c"},
    {"an escape sequence's introducer", "X - e\u009B31mRED", "X - e_31mRED"},
    {"next line", "A - \u0085B", "A - _B"},
    {"line and paragraph separators", "A\u2028 - B\u2029", "A_ - B_"},
    {"the printable neighbours stay", "\u00A0\u00A9\u2027\u202A\u4E00", "\u00A0\u00A9\u2027\u202A\u4E00"},
};

TEST(LineEndsTest, BecomeUnderscoresInFileNames) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextToUtf8(SongTargetPath(Utf8ToText("/m"), Utf8ToText(c.line))), "/m/" + c.shown + ".mp3");
  }
}

TEST(LineEndsTest, BecomeUnderscoresInEveryLineOfThePlaylistFile) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Text line = Utf8ToText(c.line);
    // The file's name is given as the line is, so that the playlist file's own replacement shows.
    const std::string text = PlaylistFileText({PlaylistEntry{200, line, Utf8ToText(c.line + ".mp3")}});
    EXPECT_EQ(text, "#EXTM3U\n#EXTINF:200," + c.shown + "\n" + c.shown + ".mp3\n");
  }
}

}  // namespace
}  // namespace velbrook
