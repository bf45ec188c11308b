// Lyrics: a translation merged line by line, the shapes of the host's and a resolver's answers (music
// without words, none, failures), and the ".lrc" file staged beside a song without replacing one.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/lrc_text.h"
#include "commands/lyric_answer.h"
#include "commands/lyrics_file.h"
#include "json/json_document.h"
#include "tests/support/test_files.h"
#include "tests/support/test_text.h"

namespace velbrook {
namespace {

using test_support::Gb;
using test_support::ReadWholeFile;
using test_support::TemporaryFolder;
using test_support::WriteWholeFile;

// MergeTranslation places each translated line right after the original line with the same time.
// Times are compared by value, and the original's spelling of the tag is kept in the output.
TEST(LyricsTest, ATranslatedLineFollowsItsOriginalUnderItsTimeTag) {
  struct Case {
    const char* what;
    std::string original;
    std::string translation;
    std::string merged;
  };
  // CRLF becomes LF and a last newline is added. "[00:01.5]" and "[1:02:345]" match "[00:01.50]"
  // and "[01:02.345]". A line with two times gets both translations, in the order of its own
  // times. A translated time with no original line goes after the last earlier line: 00:03.00
  // lands between A and B, and 00:00.50 before A. Translated lines that are empty, metadata or
  // untimed are dropped.
  const Case cases[] = {
      {"no translation: lines as given, line ends made one", "[ar:A]\r\n[00:01.00]Hi\r\n[00:02.50]There", "",
       "[ar:A]\n[00:01.00]Hi\n[00:02.50]There\n"},
      {"each line and its translation", "[00:01.00]Hi\n[00:02.50]There\n",
       "[by:someone]\n[00:01.00]你好\n[00:02.50]那里\n",
       "[00:01.00]Hi\n[00:01.00]你好\n[00:02.50]There\n[00:02.50]那里\n"},
      {"the same time written otherwise takes the original's tag", "[00:01.50]Hi\n[01:02.345]Bye\n",
       "[00:01.5]你好\n[1:02:345]再见\n", "[00:01.50]Hi\n[00:01.50]你好\n[01:02.345]Bye\n[01:02.345]再见\n"},
      {"a line of two times gets the translation of each", "[00:01.00][00:09.00]La\n[00:05.00]Mid\n",
       "[00:09.00]啦二\n[00:01.00]啦一\n[00:05.00]中\n",
       "[00:01.00][00:09.00]La\n[00:01.00]啦一\n[00:09.00]啦二\n[00:05.00]Mid\n[00:05.00]中\n"},
      {"translated lines without words or time are left out", "[00:01.00]Hi\n[00:02.00]\n",
       "[00:01.00]  \n[00:02.00]\nplain words\n[ti:x]\n", "[00:01.00]Hi\n[00:02.00]\n"},
      {"a time no original line has follows the last line before it", "[00:01.00]A\n[00:05.00]B\n",
       "[00:03.00]甲乙\n[00:00.50]开头\n", "[00:00.50]开头\n[00:01.00]A\n[00:03.00]甲乙\n[00:05.00]B\n"},
      {"words after tags keep their spaces", "[00:01.00] Hi \n", "[00:01.00] 你好",
       "[00:01.00] Hi \n[00:01.00] 你好\n"},
      {"no time tags at all: plain lyrics as given", "Line one\nLine two\n", "", "Line one\nLine two\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TextToUtf8(MergeTranslation(Gb(c.original), Gb(c.translation))), c.merged);
  }
}

// Two answer shapes are read: the host's "lrc.lyric"/"tlyric.lyric" objects and a resolver's plain
// "lyric"/"tlyric" strings. A "code" of "200" as a string is accepted, but "nolyric" written as
// the string "true" is not taken as a mark. A real nolyric mark wins over lyrics beside it.
TEST(LyricsTest, AnswersGiveLyricsNoneOrMusicWithoutWords) {
  struct Case {
    const char* what;
    std::string answer;
    LyricsOutcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {"the host's lyrics",
       R"({"sgc":false,"lrc":{"version":5,"lyric":"[00:01.00]Hi\n"},"klyric":{"lyric":""},)"
       R"("tlyric":{"version":0,"lyric":""},"code":200})",
       LyricsOutcome::kLyrics, "[00:01.00]Hi\n"},
      {"the host's lyrics with a translation",
       R"({"lrc":{"lyric":"[00:01.00]Hi\n[00:02.00]Yo\n"},"tlyric":{"lyric":"[00:02.00]哟\n"},"code":200})",
       LyricsOutcome::kLyrics, "[00:01.00]Hi\n[00:02.00]Yo\n[00:02.00]哟\n"},
      {"a resolver's answer", R"({"lyric":"[00:01.00]Hi\n","tlyric":"[00:01.00]你好\n"})",
       LyricsOutcome::kLyrics, "[00:01.00]Hi\n[00:01.00]你好\n"},
      {"a code given as a string", R"({"lrc":{"lyric":"[00:01.00]Hi"},"code":"200"})", LyricsOutcome::kLyrics,
       "[00:01.00]Hi\n"},
      {"a mark written as a string is no mark", R"({"nolyric":"true","lyric":"[00:01.00]Hi"})",
       LyricsOutcome::kLyrics, "[00:01.00]Hi\n"},
      {"the note among other words", R"({"lyric":"[00:00.00]纯音乐，请欣赏\n[00:10.00]La la"})",
       LyricsOutcome::kLyrics, "[00:00.00]纯音乐，请欣赏\n[00:10.00]La la\n"},
      {"no lyrics", R"({"sgc":true,"sfy":false,"qfy":false,"nolyric":true,"code":200})", LyricsOutcome::kNone,
       ""},
      {"none collected", R"({"sgc":true,"uncollected":true,"code":200})", LyricsOutcome::kNone, ""},
      {"a mark beside lyrics", R"({"nolyric":true,"lrc":{"lyric":"[00:01.00]Hi"},"code":200})",
       LyricsOutcome::kNone, ""},
      {"empty lyrics", R"({"lrc":{"version":1,"lyric":""},"code":200})", LyricsOutcome::kNone, ""},
      {"tags without words", R"({"lrc":{"lyric":"[by:x]\n[00:00.00]  \n\n"},"code":200})",
       LyricsOutcome::kNone, ""},
      {"a resolver's null", R"({"lyric":null,"tlyric":null})", LyricsOutcome::kNone, ""},
      {"the host's note", R"({"lrc":{"lyric":"[99:00.00]纯音乐，请欣赏\n"},"code":200})",
       LyricsOutcome::kMusicWithoutWords, ""},
      {"the note with a plain comma", R"({"lyric":"[by:x]\n[00:00.00] 纯音乐, 请欣赏 \n"})",
       LyricsOutcome::kMusicWithoutWords, ""},
      {"the longer note", R"({"lrc":{"lyric":"[00:00.00]此歌曲为没有填词的纯音乐，请您欣赏"},"code":200})",
       LyricsOutcome::kMusicWithoutWords, ""},
      {"the mark", R"({"pureMusic":true,"lrc":{"lyric":"[00:00.00] 作曲 : X\n"},"code":200})",
       LyricsOutcome::kMusicWithoutWords, ""},
      {"a failure code", R"({"code":-460,"msg":"Cheating"})", LyricsOutcome::kUnreadable, ""},
      {"a page", "<html><body>busy</body></html>", LyricsOutcome::kUnreadable, ""},
      {"nothing", "", LyricsOutcome::kUnreadable, ""},
      {"an array", R"([{"lyric":"[00:01.00]Hi"}])", LyricsOutcome::kUnreadable, ""},
  };
  // One document is reused for every case, so each outcome must depend only on that case's answer.
  JsonDocument document;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Lyrics lyrics = LyricsOfAnswer(ReadLyricAnswer(document, Gb(c.answer)));
    EXPECT_EQ(lyrics.outcome, c.outcome);
    EXPECT_EQ(TextToUtf8(lyrics.text), c.text);
  }
}

TEST(LyricsTest, LyricAddresses) {
  // The id is passed on as text: 18446744073709551615, the largest unsigned 64-bit value, appears
  // unchanged, followed by lv=-1&tv=-1.
  EXPECT_EQ(HostLyricUrl("music.example:8080", "18446744073709551615"),
            "http://music.example:8080/api/song/lyric?id=18446744073709551615&lv=-1&tv=-1");
  EXPECT_EQ(LyricUrlOfTemplate("http://r.example/lyric?id={id}&again={id}", "42"),
            "http://r.example/lyric?id=42&again=42");
  // Every complete {id} is replaced, while an unclosed "{id" is left as written.
  EXPECT_EQ(LyricUrlOfTemplate("http://r.example/{id", "42"), "http://r.example/{id");
  EXPECT_EQ(LyricsFileOf(Gb("Album/01 歌.mp3")), Gb("Album/01 歌.lrc"));
  // A name with no extension gets ".lrc" appended; otherwise the extension is replaced.
  EXPECT_EQ(LyricsFileOf("song"), "song.lrc");
}

// The lyrics are staged in a ".part" file beside the target, so a leftover ".part" is overwritten
// and gone after a successful write.
TEST(LyricsTest, TheLyricsFileIsWrittenWholeAndNeverReplacesOne) {
  TemporaryFolder folder("velbrook-lyrics");
  ASSERT_TRUE(folder.Ok());
  const std::string lyrics = "[00:01.00]晴天\n";
  const std::string path = folder.Path("A - 晴天.lrc");

  // A ".part" that a run cut short left behind is written over.
  ASSERT_TRUE(WriteWholeFile(path + ".part", "stale"));
  EXPECT_EQ(WriteLyricsFile(Gb(path), Gb(lyrics)), LyricsFileOutcome::kWritten);
  EXPECT_EQ(ReadWholeFile(path), lyrics);
  EXPECT_FALSE(ReadWholeFile(path + ".part"));

  // An existing file is reported as kExists and keeps its text.
  EXPECT_EQ(WriteLyricsFile(Gb(path), Gb("[00:01.00]other\n")), LyricsFileOutcome::kExists);
  EXPECT_EQ(ReadWholeFile(path), lyrics);

  const std::string link = folder.Path("linked.lrc");
  ASSERT_EQ(::symlink(folder.Path("nowhere").c_str(), link.c_str()), 0);
  // A symbolic link counts as an existing file even when it points nowhere, and nothing is created
  // at its target.
  EXPECT_EQ(WriteLyricsFile(Gb(link), Gb(lyrics)), LyricsFileOutcome::kExists);
  EXPECT_FALSE(ReadWholeFile(folder.Path("nowhere")));

  // A folder that does not exist gives kFailed rather than kExists.
  EXPECT_EQ(WriteLyricsFile(Gb(folder.Path("missing/x.lrc")), Gb(lyrics)), LyricsFileOutcome::kFailed);
}

}  // namespace
}  // namespace velbrook
