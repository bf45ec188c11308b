// Lyrics in the song's tag as an unsynchronised lyrics frame (USLT), read back by a reader of its own
// (python3-mutagen): the text with its time tags, one frame after every write, and a frame kept when
// a tag without lyrics is written.
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/song_tag.h"
#include "tests/commands/mutagen_reader.h"
#include "tests/commands/song_files.h"
#include "tests/support/test_files.h"

namespace velbrook::test {
namespace {

TEST(LyricsTagTest, LyricsGoIntoOneUnsynchronisedLyricsFrameWithTheirTimeTags) {
  test_support::TemporaryFolder folder("velbrook-lyrics-tag");
  ASSERT_TRUE(folder.Ok());
  const std::string audio = MpegAudio(5);
  const std::string path = folder.Path("song.mp3");
  ASSERT_TRUE(test_support::WriteWholeFile(path, HostId3Tag() + audio));
  const std::string lyrics = "[00:01.00]Sunny day\n[00:01.00]晴天 🌤\n[00:03.50]Ends\n";

  SongTag tag;
  tag.title = Utf8ToText("晴天");
  tag.lyrics = Utf8ToText(lyrics);
  ASSERT_EQ(WriteSongTag(Utf8ToText(path), tag), TagOutcome::kTagged);
  std::map<std::string, std::string> read = MutagenRead(path);
  EXPECT_EQ(read["error"], "");
  EXPECT_EQ(read["version"], "2.3");
  EXPECT_EQ(read["frames"], "1");
  // ISO 639-2 "undetermined"; encoding 1 is UTF-16 with a byte-order mark.
  EXPECT_EQ(read["USLT"], "und 1 " + HexOf(lyrics));

  // Written again with other lyrics: still one frame, the new one; the audio as it was.
  const std::string newer = "[00:02.00]Rain\n";
  tag.lyrics = Utf8ToText(newer);
  ASSERT_EQ(WriteSongTag(Utf8ToText(path), tag), TagOutcome::kTagged);
  read = MutagenRead(path);
  EXPECT_EQ(read["frames"], "1");
  EXPECT_EQ(read["USLT"], "und 1 " + HexOf(newer));

  // A tag without lyrics keeps the frame the file has.
  tag.lyrics.clear();
  tag.title = Utf8ToText("Other");
  ASSERT_EQ(WriteSongTag(Utf8ToText(path), tag), TagOutcome::kTagged);
  read = MutagenRead(path);
  EXPECT_EQ(read["TIT2"], "Other");
  EXPECT_EQ(read["frames"], "1");
  EXPECT_EQ(read["USLT"], "und 1 " + HexOf(newer));
  const std::optional<ReadTag> tagRead = ReadSongTag(path);
  ASSERT_TRUE(tagRead);
  EXPECT_EQ(ReadWholeFile(path).substr(tagRead->tagBytes), audio);
}

}  // namespace
}  // namespace velbrook::test
