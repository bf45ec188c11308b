// WriteSongTag on small real MPEG files, read back with TagLib: every frame, the audio after the tag
// byte for byte, a host's own tag, files that are no MPEG audio, and writes that fail.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/song_tag.h"
#include "tests/commands/song_files.h"

namespace velbrook::test {
namespace {

Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

class SongTagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("velbrook-tag-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    ASSERT_TRUE(std::filesystem::create_directories(folder));
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  static SongTag FullTag() {
    SongTag tag;
    tag.title = Utf8ToText("晴天 🌤");
    tag.artists = {Utf8ToText("周杰伦"), Utf8ToText("Lang Lang")};
    tag.album = Utf8ToText("叶惠美");
    tag.track = 3;
    tag.picture = AsBytes(JpegBytes());
    return tag;
  }

  std::filesystem::path folder;
  static inline int counter = 0;
};

TEST_F(SongTagTest, AnUntaggedSongGetsEveryFrameInVersion23AndKeepsItsAudio) {
  const std::string audio = MpegAudio(6);
  const std::string path = Write("song.mp3", audio);
  ASSERT_EQ(WriteSongTag(Utf8ToText(path), FullTag()), TagOutcome::kTagged);

  const std::optional<ReadTag> tag = ReadSongTag(path);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->version, 3);
  EXPECT_EQ(tag->title, "晴天 🌤");
  EXPECT_EQ(tag->artist, "周杰伦/Lang Lang");
  EXPECT_EQ(tag->album, "叶惠美");
  EXPECT_EQ(tag->track, "3");
  EXPECT_TRUE(tag->textsInUtf16);
  ASSERT_EQ(tag->pictures.size(), 1u);
  EXPECT_EQ(tag->pictures[0].mimeType, "image/jpeg");
  EXPECT_EQ(tag->pictures[0].type, 3);
  EXPECT_EQ(tag->pictures[0].bytes, JpegBytes());
  EXPECT_EQ(ReadWholeFile(path).substr(tag->tagBytes), audio);
}

// A host's own tag gives way to the new one: its frames of the kinds written are replaced where there
// is a value and kept where there is none, every other frame stays, and what followed it stays.
TEST_F(SongTagTest, AHostTagKeepsItsOtherFramesAndWhatFollowedIt) {
  const std::string audio = MpegAudio(5);
  const std::string path = Write("song.mp3", HostId3Tag() + audio);
  SongTag tag;
  tag.title = Utf8ToText("New title");
  tag.artists = {Utf8ToText("A")};
  tag.picture = AsBytes(PngBytes());
  ASSERT_EQ(WriteSongTag(Utf8ToText(path), tag), TagOutcome::kTagged);

  const std::optional<ReadTag> read = ReadSongTag(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version, 3);
  EXPECT_EQ(read->title, "New title");
  EXPECT_EQ(read->artist, "A");
  EXPECT_EQ(read->album, "Host album");
  EXPECT_EQ(read->genre, "Jazz");
  EXPECT_EQ(read->track, "");
  ASSERT_EQ(read->pictures.size(), 1u);
  EXPECT_EQ(read->pictures[0].mimeType, "image/png");
  EXPECT_EQ(ReadWholeFile(path).substr(read->tagBytes), audio);

  // Tagged again (a run over a file that came back tagged): still one frame of each kind.
  tag.title = Utf8ToText("Newer");
  ASSERT_EQ(WriteSongTag(Utf8ToText(path), tag), TagOutcome::kTagged);
  const std::optional<ReadTag> again = ReadSongTag(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->title, "Newer");
  EXPECT_EQ(again->pictures.size(), 1u);
  EXPECT_EQ(ReadWholeFile(path).substr(again->tagBytes), audio);
}

TEST_F(SongTagTest, FilesThatAreNoMpegAudioAreLeftAsTheyArrived) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string tagLongerThanFile = HostId3Tag();
  tagLongerThanFile[6] = 0x7F;  // the tag claims far more than follows
  const Case cases[] = {
      {"a FLAC stream", FlacLikeBytes()},
      {"an M4A file", std::string("\0\0\0\x20"
                                  "ftypM4A \0\0\0\0",
                                  16) +
                          std::string(500, 'm')},
      {"a web page", "<!DOCTYPE html><html><body>gone</body></html>"},
      {"a frame sync with a reserved layer", std::string("\xFF\xF9\x90\x64", 4) + std::string(800, '\0')},
      {"an ID3 tag longer than the file", tagLongerThanFile + MpegAudio(1)},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    const std::string path = Write("song.mp3", c.bytes);
    EXPECT_EQ(WriteSongTag(Utf8ToText(path), FullTag()), TagOutcome::kNotMpeg) << c.what;
    EXPECT_EQ(ReadWholeFile(path), c.bytes) << c.what;
  }
}

TEST_F(SongTagTest, ATagThatCannotBeWrittenIsToldAsFailed) {
  EXPECT_EQ(WriteSongTag(Utf8ToText((folder / "missing.mp3").string()), FullTag()), TagOutcome::kFailed);

  // A disk that fills up while the tag goes in: the file may not grow past the audio.
  const std::string audio = MpegAudio(6);
  const std::string path = Write("song.mp3", audio);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limit{}, saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  limit = saved;
  limit.rlim_cur = audio.size() + 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const TagOutcome outcome = WriteSongTag(Utf8ToText(path), FullTag());
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);
  EXPECT_EQ(outcome, TagOutcome::kFailed);
}

TEST(PictureMimeTypeTest, TellsJpegAndPngFromTheirBytesAlone) {
  struct Case {
    std::string bytes;
    const char* mimeType;
  };
  const Case cases[] = {
      {JpegBytes(), "image/jpeg"},
      {PngBytes(), "image/png"},
      {"GIF89a" + std::string(100, '\0'), nullptr},
      {"<html><body>not found</body></html>", nullptr},
      {"\xFF\xD8\xFF", nullptr},              // the start of a JPEG and nothing of it
      {JpegBytes().substr(0, 300), nullptr},  // cut short on the way
      {PngBytes().substr(0, 300), nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const char* mimeType = PictureMimeType(AsBytes(c.bytes));
    EXPECT_EQ(mimeType == nullptr ? std::string("none") : mimeType,
              c.mimeType == nullptr ? std::string("none") : c.mimeType)
        << c.bytes.substr(0, 10);
  }
}

}  // namespace
}  // namespace velbrook::test
