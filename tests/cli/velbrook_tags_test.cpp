// `velbrook save --tags --m3u` against the fixture services, its tags read back by a reader of its own
// (python3-mutagen), the settings file's switches and the options that win over them, and a tag that
// cannot be written told as the song's failure.
#include <signal.h>
#include <sys/resource.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/commands/song_files.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

constexpr char kPlaylistId[] = "4242";
// Debian's interpreter, where python3-mutagen is installed.

// Reads the ID3 tag of a file with mutagen, as it stands (no translation to version 2.4), and prints
// one "key=value" line per fact.
constexpr char kMutagenReader[] = R"(
import sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1], translate=False)
print("version=%d.%d" % (tag.version[0], tag.version[1]))
print("size=%d" % tag.size)
for key in ("TIT2", "TPE1", "TALB", "TRCK"):
    frame = tag.get(key)
    if frame is not None:
        print("%s=%s" % (key, "|".join(frame.text)))
        print("%s.encoding=%d" % (key, frame.encoding))
for picture in tag.getall("APIC"):
    print("APIC=%s %d %s" % (picture.mime, picture.type, picture.data.hex()))
)";

// What mutagen reads in the file at `path`, by key.
std::map<std::string, std::string> MutagenRead(const std::string& path) {
  return PythonReading(kMutagenReader, path);
}

class TagsTest : public CliTest {
 protected:
  FixtureSong Song(std::int64_t id, const std::string& title, std::vector<std::string> artists,
                   const std::string& album, const std::string& coverPath, const std::string& no) {
    FixtureSong song = FixtureSong::Of(id, title, std::move(artists));
    song.albumJson =
        "{\"name\":" + JsonString(album) + ",\"picUrl\":" + JsonString(services.media.Url(coverPath)) + "}";
    song.no = no;
    song.duration = std::to_string(id * 60000 + 400);
    return song;
  }

  // Two songs of one album with a JPEG cover; the second arrives with a tag of its own.
  void ServeAlbum() {
    services.media.Serve("/covers/album.jpg", test_support::OkResponse(JpegBytes(), "image/jpeg"));
    services.ServePlaylist(
        kPlaylistId,
        PlaylistPage({Song(1, "晴天 🌤", {"周杰伦", "Lang Lang"}, "叶惠美", "/covers/album.jpg", "3"),
                      Song(2, "Two", {"B"}, "叶惠美", "/covers/album.jpg", "4")}));
    services.ServeSong(1, test_support::OkResponse(audio1, "audio/mpeg"));
    services.ServeSong(2, test_support::OkResponse(HostId3Tag() + audio2, "audio/mpeg"));
  }

  std::size_t CoverRequests() const {
    std::size_t count = 0;
    for (const auto& request : services.media.Requests())
      count += request.target == "/covers/album.jpg" ? 1 : 0;
    return count;
  }

  const std::string audio1 = MpegAudio(5);
  const std::string audio2 = MpegAudio(7);
};

TEST_F(TagsTest, SaveWithTagsAndM3uTagsEverySongAndWritesThePlaylistFile) {
  ServeAlbum();
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "--tags", "--m3u"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(SongFolderEntries(),
            (std::vector<std::string>{"4242.m3u8", "B - Two.mp3", "周杰伦 - 晴天 🌤.mp3"}));
  EXPECT_EQ(CoverRequests(), 1u);

  struct Expected {
    const char* file;
    const char* title;
    const char* artist;
    const char* track;
    const std::string& audio;
  };
  const Expected expected[] = {
      {"周杰伦 - 晴天 🌤.mp3", "晴天 🌤", "周杰伦/Lang Lang", "3", audio1},
      {"B - Two.mp3", "Two", "B", "4", audio2},
  };
  for (const Expected& song : expected) {
    const std::string path = (Songs() / song.file).string();
    std::map<std::string, std::string> facts = MutagenRead(path);
    EXPECT_EQ(facts["error"], "") << song.file;
    EXPECT_EQ(facts["version"], "2.3") << song.file;
    EXPECT_EQ(facts["TIT2"], song.title);
    EXPECT_EQ(facts["TPE1"], song.artist);
    EXPECT_EQ(facts["TALB"], "叶惠美");
    EXPECT_EQ(facts["TRCK"], song.track);
    for (const char* key : {"TIT2.encoding", "TPE1.encoding", "TALB.encoding", "TRCK.encoding"}) {
      EXPECT_EQ(facts[key], "1") << key << " is UTF-16 with a byte-order mark";
    }
    EXPECT_EQ(facts["APIC"], "image/jpeg 3 " + HexOf(JpegBytes())) << song.file;
    EXPECT_EQ(ReadWholeFile(path).substr(std::stoul(facts["size"])), song.audio) << song.file;
  }
  EXPECT_EQ(
      ReadWholeFile((Songs() / "4242.m3u8").string()),
      "#EXTM3U\n#EXTINF:60,周杰伦 - 晴天 🌤\n周杰伦 - 晴天 🌤.mp3\n#EXTINF:120,B - Two\nB - "
      "Two.mp3\n");
}

// The settings file turns both on; the options win over it, and without either a song is saved as
// the host sent it and no cover is asked for.
TEST_F(TagsTest, TheSettingsFileTurnsThemOnAndTheOptionsWin) {
  ServeAlbum();
  WriteSettings("tags = true\nm3u = true\n");
  ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "--no-tags", "--no-m3u"});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(SongFolderEntries(), (std::vector<std::string>{"B - Two.mp3", "周杰伦 - 晴天 🌤.mp3"}));
  EXPECT_EQ(ReadWholeFile(Songs() / "周杰伦 - 晴天 🌤.mp3"), audio1);
  EXPECT_EQ(ReadWholeFile(Songs() / "B - Two.mp3"), HostId3Tag() + audio2);
  EXPECT_EQ(CoverRequests(), 0u);

  std::filesystem::remove(Songs() / "周杰伦 - 晴天 🌤.mp3");
  run = Run({"save", kPlaylistId, Songs().string()});
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(ReadSongTag((Songs() / "周杰伦 - 晴天 🌤.mp3").string())->title, "晴天 🌤");
  EXPECT_EQ(ReadWholeFile(Songs() / "B - Two.mp3"), HostId3Tag() + audio2)
      << "an existing file is never touched";
  EXPECT_TRUE(std::filesystem::exists(Songs() / "4242.m3u8"));
}

TEST_F(TagsTest, ATagThatCannotBeWrittenIsToldAndLeavesNothing) {
  ServeAlbum();
  services.ServeSong(2, test_support::OkResponse(audio2, "audio/mpeg"));
  // The program may write files no larger than the songs: each tag passes that.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);  // ignored signals stay ignored across exec
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  limit.rlim_cur = audio2.size() + 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "--tags"});
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);

  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  EXPECT_NE(run.errors.find("failed: B - Two (the tag could not be written)"), std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("0 saved, 0 skipped, 2 failed"), std::string::npos) << run.errors;
  EXPECT_EQ(SongFolderEntries(), std::vector<std::string>{});
}

// A folder where the playlist file belongs: the songs are saved, the file cannot take its name, and
// the run says so and ends with status 2, leaving no temporary file.
TEST_F(TagsTest, APlaylistFileThatCannotBeWrittenIsTold) {
  ServeAlbum();
  std::filesystem::create_directory(Songs() / "4242.m3u8");
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string(), "--m3u"});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  EXPECT_NE(run.errors.find("cannot write the playlist file 4242.m3u8"), std::string::npos) << run.errors;
  EXPECT_EQ(SongFolderEntries(),
            (std::vector<std::string>{"4242.m3u8", "B - Two.mp3", "周杰伦 - 晴天 🌤.mp3"}));
}

}  // namespace
}  // namespace velbrook::test
