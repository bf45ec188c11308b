// The window's run with tags=true and m3u=true in the settings file: the same tags and playlist file
// as the command line's, from the same settings reader.
#include <QFile>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "commands/settings_file.h"
#include "tests/app/command_window_fixture.h"
#include "tests/commands/song_files.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using TaggedWindowRunTest = CommandWindowTest;

// The fixture's window is destroyed and replaced by one built from settings read out of a file
// that turns on tags and m3u.
TEST_F(TaggedWindowRunTest, TheSettingsFileTurnsOnTagsAndThePlaylistFile) {
  const std::string settingsPath = scratch.filePath(QStringLiteral("velbrook.conf")).toStdString();
  std::ofstream(settingsPath) << "tags = true\nm3u = true\n";
  // The built-in settings point at the fixture services' hosts, so the file changes only tags and
  // m3u.
  const SettingsFileResult settings = ReadSettingsFile(
      settingsPath, ProgramSettings{services.PlaylistHost(), services.ResolverHost(), "example.test"});
  // An empty error means the file was accepted.
  ASSERT_EQ(settings.error, "");
  window.reset();
  window = std::make_unique<MainWindow>(state, settings.settings, dialogs);
  window->show();

  const std::string audio = MpegAudio(4);
  services.media.Serve("/covers/a.png", test_support::OkResponse(PngBytes(), "image/png"));
  FixtureSong song = FixtureSong::Of(7, "窗口", {"甲", "乙"});
  // The album carries a cover picture served by the media host. Track number 2 and a duration of
  // 61600 ms feed the tag and the playlist line.
  song.albumJson = "{\"name\":\"专辑\",\"picUrl\":" + JsonString(services.media.Url("/covers/a.png")) + "}";
  song.no = "2";
  song.duration = "61600";
  services.ServePlaylist("99", PlaylistPage({song}));
  services.ServeSong(7, test_support::OkResponse(audio, "audio/mpeg"));

  Fetch("99");
  ASSERT_EQ(Lines(), std::vector<std::string>{"甲 - 窗口"});
  Start();
  EXPECT_EQ(Messages(), std::vector<std::string>{"下载完成！"});

  const std::string path = SongPath("甲 - 窗口.mp3").toStdString();
  const std::optional<ReadTag> tag = ReadSongTag(path);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->version, 3);
  EXPECT_EQ(tag->title, "窗口");
  // Both artists are joined with "/" in the tag.
  EXPECT_EQ(tag->artist, "甲/乙");
  EXPECT_EQ(tag->album, "专辑");
  EXPECT_EQ(tag->track, "2");
  ASSERT_EQ(tag->pictures.size(), 1u);
  EXPECT_EQ(tag->pictures[0].bytes, PngBytes());
  // The audio after the tag's bytes is the served audio unchanged, so the tag is written in front
  // of it.
  EXPECT_EQ(ReadWholeFile(path).substr(tag->tagBytes), audio);
  // The playlist file is named after the playlist id, and 61600 ms appears as 62 seconds.
  EXPECT_EQ(ReadWholeFile((FolderPath() + "/99.m3u8").toStdString()),
            "#EXTM3U\n#EXTINF:62,甲 - 窗口\n甲 - 窗口.mp3\n");
}

}  // namespace
}  // namespace velbrook::test
