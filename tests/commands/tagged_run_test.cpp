// A run with tags and the playlist file, over a fake window and the fixture services:
// every song tagged from its record, album pictures fetched once per address and never at any cost,
// files left as they came when tags are off, a tag that cannot be written, and the playlist file.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/fetch_song_list.h"
#include "commands/program_state.h"
#include "commands/run_downloads.h"
#include "commands/window_operations.h"
#include "tests/commands/fake_window.h"
#include "tests/commands/song_files.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using test_support::Response;

// Id of the playlist every run fetches; the playlist file it produces is "77.m3u8".
constexpr char kPlaylistId[] = "77";

// An observer that keeps each finished song's result for the test to inspect and lets a test stop
// the run through a shared flag.
class ResultLog : public RunObserver {
 public:
  void SongEnded(int /*index*/, const SongResult& result) override { results.push_back(result); }
  // With no flag attached, the run is never stopped from here.
  bool ShouldStop() override { return stop != nullptr && stop->load(); }
  std::vector<SongResult> results;
  const std::atomic<bool>* stop = nullptr;  // the run stops once it is true
};

class TaggedRunTest : public ::testing::Test {
 protected:
  // Every test gets its own new folder under the temp directory, named by process id and a
  // counter. create_directories returning true asserts that the folder did not exist already.
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    folder = std::filesystem::temp_directory_path() /
             ("velbrook-run-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    ASSERT_TRUE(std::filesystem::create_directories(folder));
  }
  // The error_code overload keeps a failed cleanup from throwing out of TearDown.
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  // A song of album `album` whose cover lies at `coverPath` on the media host (none when empty).
  FixtureSong Song(std::int64_t id, const std::string& title, std::vector<std::string> artists,
                   const std::string& album, const std::string& coverPath, std::string no = "1") {
    FixtureSong song = FixtureSong::Of(id, title, std::move(artists));
    // Every song gets album id 5. A picUrl is added only for a non-empty path, and it points at
    // that path on the media host.
    std::string albumJson = "{\"id\":5,\"name\":" + JsonString(album);
    if (!coverPath.empty()) albumJson += ",\"picUrl\":" + JsonString(services.media.Url(coverPath));
    song.albumJson = albumJson + "}";
    song.no = std::move(no);
    // The duration in ms is derived from the id: song 1 gets 201000, which the playlist file
    // writes as "#EXTINF:201", and song 3 gets 203000, which becomes 203.
    song.duration = std::to_string(200000 + id * 1000);
    return song;
  }

  // Serves the playlist page, then audio for each id in `bodies`; an id left out of `bodies` is
  // not served by this call.
  void Serve(const std::vector<FixtureSong>& songs, const std::map<std::int64_t, std::string>& bodies) {
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
    for (const auto& [id, body] : bodies)
      services.ServeSong(id, test_support::OkResponse(body, "audio/mpeg"));
  }

  // Fetches the playlist and runs over it with `extras` (their records those of the fetch).
  RunSummary FetchAndRun(bool tags, bool playlistFile, const std::atomic<bool>* stop = nullptr) {
    FakeWindow window;
    window.SetCaption(Control::编辑框1, kPlaylistId);
    window.folderToChoose = Utf8ToText(folder.string());
    SongRecords records;
    // Records are collected only when tags or the playlist file need them. Otherwise a null
    // pointer goes to both the fetch and the run.
    const bool needRecords = tags || playlistFile;
    // EXPECT rather than ASSERT, so the run still happens and returns a summary even if the fetch
    // lists nothing.
    EXPECT_GT(
        FetchSongList(window, Utf8ToText(services.PlaylistHost()), needRecords ? &records : nullptr).listed,
        0);
    // Resets the log so `results` holds only this run's songs; the stop flag is attached afresh
    // for each run.
    log = ResultLog();
    log.stop = stop;
    return RunDownloads(window, state, Utf8ToText(services.ResolverHost()), &log,
                        RunExtras{tags, playlistFile, needRecords ? &records : nullptr});
  }

  std::string File(const std::string& name) const { return (folder / name).string(); }

  // Sorted, so comparisons do not depend on the order the directory lists its entries.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Counts only requests to the media host whose target equals `path` exactly.
  std::size_t RequestsFor(const std::string& path) const {
    std::size_t count = 0;
    for (const auto& request : services.media.Requests()) count += request.target == path ? 1 : 0;
    return count;
  }

  FixtureServices services;
  ProgramState state;
  ResultLog log;
  std::filesystem::path folder;
  // Shared by all fixture instances, so consecutive tests in one process never reuse a folder
  // name.
  static inline int counter = 0;
};

TEST_F(TaggedRunTest, EverySongIsTaggedAndAnAlbumsPictureIsFetchedOnce) {
  const std::string audio1 = MpegAudio(4), audio2 = MpegAudio(5), audio3 = MpegAudio(6);
  services.media.Serve("/covers/a.jpg", test_support::OkResponse(JpegBytes(), "image/jpeg"));
  services.media.Serve("/covers/b.png", test_support::OkResponse(PngBytes(), "image/png"));
  // Songs 1 and 2 share cover a.jpg. Song 2's body starts with a tag from the host, whose genre
  // "Jazz" must survive. Song 3 passes no track number, so its tag gets the default "1".
  Serve({Song(1, "晴天", {"周杰伦", "Lang Lang"}, "叶惠美", "/covers/a.jpg", "3"),
         Song(2, "Two 🎵", {"B"}, "叶惠美", "/covers/a.jpg", "4"),
         Song(3, "Three", {"C"}, "Other", "/covers/b.png")},
        {{1, audio1}, {2, HostId3Tag() + audio2}, {3, audio3}});

  const RunSummary summary = FetchAndRun(true, false);
  EXPECT_EQ(summary.failed, 0);
  // Each address is fetched once per run, however many songs name it.
  EXPECT_EQ(RequestsFor("/covers/a.jpg"), 1u) << "two songs of one album, one request";
  EXPECT_EQ(RequestsFor("/covers/b.png"), 1u);

  struct Expected {
    const char* file;
    const char* title;
    const char* artist;
    const char* album;
    const char* track;
    const char* mimeType;
    std::string picture;
    std::string audio;
    const char* genre;
  };
  // Several artists are joined with "/" in the artist frame, while only the first one names the
  // file.
  const Expected expected[] = {
      {"周杰伦 - 晴天.mp3", "晴天", "周杰伦/Lang Lang", "叶惠美", "3", "image/jpeg", JpegBytes(), audio1, ""},
      {"B - Two 🎵.mp3", "Two 🎵", "B", "叶惠美", "4", "image/jpeg", JpegBytes(), audio2, "Jazz"},
      {"C - Three.mp3", "Three", "C", "Other", "1", "image/png", PngBytes(), audio3, ""},
  };
  for (const Expected& song : expected) {
    const std::optional<ReadTag> tag = ReadSongTag(File(song.file));
    ASSERT_TRUE(tag) << song.file;
    EXPECT_EQ(tag->version, 3) << song.file;
    EXPECT_EQ(tag->title, song.title);
    EXPECT_EQ(tag->artist, song.artist);
    EXPECT_EQ(tag->album, song.album);
    EXPECT_EQ(tag->track, song.track);
    EXPECT_EQ(tag->genre, song.genre) << "a frame the host sent stays";
    ASSERT_EQ(tag->pictures.size(), 1u) << song.file;
    EXPECT_EQ(tag->pictures[0].mimeType, song.mimeType);
    // Picture type 3 is the front-cover type of an ID3v2 attached picture.
    EXPECT_EQ(tag->pictures[0].type, 3);
    EXPECT_EQ(tag->pictures[0].bytes, song.picture);
    // The bytes after the tag must be exactly the audio. For song 2 this means the host's tag was
    // replaced, not left behind the new one.
    EXPECT_EQ(ReadWholeFile(File(song.file)).substr(tag->tagBytes), song.audio) << song.file;
  }
}

// A picture that cannot be had never fails its song: the song is tagged without a cover.
TEST_F(TaggedRunTest, ACoverThatCannotBeHadLeavesTheSongTaggedWithoutOne) {
  // 10 MiB plus one byte, 10,485,761 bytes.
  const std::string huge = JpegBytes((std::size_t{10} << 20) + 1);
  services.media.Serve("/covers/404.jpg", test_support::NotFoundHtml());
  services.media.Serve("/covers/page.jpg", test_support::HtmlResponse("<html><body>Log in</body></html>"));
  services.media.Serve("/covers/error.jpg", test_support::TextResponse(500, JpegBytes(), "image/jpeg"));
  services.media.Serve("/covers/huge.jpg", test_support::OkResponse(huge, "image/jpeg"));
  services.media.Serve("/covers/gif.jpg",
                       test_support::OkResponse("GIF89a" + std::string(200, '\0'), "image/jpeg"));
  services.media.Serve("/covers/cut.jpg", test_support::CutMidBody(JpegBytes(4000), 1000));
  // One cover per song, in order. The last path is never served, because its song's album is
  // rewritten below.
  const std::vector<std::string> covers = {"/covers/404.jpg",     "/covers/page.jpg", "/covers/error.jpg",
                                           "/covers/huge.jpg",    "/covers/gif.jpg",  "/covers/cut.jpg",
                                           "/covers/missing-host"};
  std::vector<FixtureSong> songs;
  std::map<std::int64_t, std::string> bodies;
  for (std::size_t i = 0; i < covers.size(); ++i) {
    const auto id = static_cast<std::int64_t>(i + 1);
    songs.push_back(Song(id, "S" + std::to_string(id), {"A"}, "Album", covers[i]));
    bodies[id] = MpegAudio(3);
  }
  // An address on a port where nothing listens.
  songs.back().albumJson = "{\"name\":\"Album\",\"picUrl\":\"http://127.0.0.1:1/cover.jpg\"}";
  Serve(songs, bodies);

  // None of the seven songs fails because of its cover.
  EXPECT_EQ(FetchAndRun(true, false).failed, 0);
  for (std::size_t i = 0; i < covers.size(); ++i) {
    const std::string file = "A - S" + std::to_string(i + 1) + ".mp3";
    const std::optional<ReadTag> tag = ReadSongTag(File(file));
    ASSERT_TRUE(tag) << covers[i];
    EXPECT_EQ(tag->title, "S" + std::to_string(i + 1)) << covers[i];
    // Each song still gets its title in the tag, with no picture.
    EXPECT_TRUE(tag->pictures.empty()) << covers[i];
  }
}

TEST_F(TaggedRunTest, WithTagsOffTheFilesAreWhatTheHostSentAndNoPictureIsFetched) {
  // Bytes that are not MPEG audio, used to show that such a file is kept exactly as it came.
  const std::string flac = FlacLikeBytes();
  const std::string tagged = HostId3Tag() + MpegAudio(3);
  services.media.Serve("/covers/a.jpg", test_support::OkResponse(JpegBytes(), "image/jpeg"));
  Serve({Song(1, "One", {"A"}, "X", "/covers/a.jpg"), Song(2, "Two", {"A"}, "X", "/covers/a.jpg")},
        {{1, flac}, {2, tagged}});
  EXPECT_EQ(FetchAndRun(false, false).failed, 0);
  EXPECT_EQ(ReadWholeFile(File("A - One.mp3")), flac);
  EXPECT_EQ(ReadWholeFile(File("A - Two.mp3")), tagged);
  // With tags off, the cover is never requested, even though both songs name it.
  EXPECT_EQ(RequestsFor("/covers/a.jpg"), 0u);

  // With tags on, a file that is no MPEG audio is saved as it came, beside a tagged one.
  std::filesystem::remove(File("A - One.mp3"));
  std::filesystem::remove(File("A - Two.mp3"));
  EXPECT_EQ(FetchAndRun(true, false).failed, 0);
  EXPECT_EQ(ReadWholeFile(File("A - One.mp3")), flac);
  EXPECT_EQ(ReadSongTag(File("A - Two.mp3"))->version, 3);
}

TEST_F(TaggedRunTest, ATagThatCannotBeWrittenFailsTheSongAndLeavesNothing) {
  const std::string audio = MpegAudio(4);
  services.media.Serve("/covers/a.jpg", test_support::OkResponse(JpegBytes(20000), "image/jpeg"));
  Serve({Song(1, "One", {"A"}, "X", "/covers/a.jpg")}, {{1, audio}});

  // The disk fills up once the song is in: its file may not grow by the cover.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit limit = saved;
  // The soft limit is the audio plus 1000 bytes: the audio alone fits, but the 20000-byte cover
  // cannot be added to the file.
  limit.rlim_cur = audio.size() + 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const RunSummary summary = FetchAndRun(true, false);
  // The limit and the handler are restored right after the run, before any check, so the second
  // run below has normal limits.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);

  EXPECT_EQ(summary.failed, 1);
  ASSERT_EQ(log.results.size(), 1u);
  EXPECT_EQ(log.results[0].failure, SongFailure::kTagFailed);
  // A failed tag must leave neither the song file nor any partly written file in the folder.
  EXPECT_EQ(Entries(), std::vector<std::string>{}) << "no song file and no temporary file";

  // Once the disk has room, the next run saves it.
  EXPECT_EQ(FetchAndRun(true, false).failed, 0);
  // With normal limits the same song is saved, with its one picture.
  EXPECT_EQ(ReadSongTag(File("A - One.mp3"))->pictures.size(), 1u);
}

// A stop asked for while the cover is on its way abandons the song, rather than keeping it without
// its cover for good; the playlist file still lists what is in the folder.
TEST_F(TaggedRunTest, AStopWhileTheCoverIsFetchedAbandonsTheSong) {
  std::atomic<bool> stop{false};
  // The stop flag is set while the cover request is being answered, so the run sees the stop
  // mid-fetch.
  services.media.Handle("/covers/a.jpg", [&stop](const test_support::RecordedRequest&) {
    stop = true;
    return test_support::OkResponse(JpegBytes(), "image/jpeg");
  });
  Serve({Song(1, "One", {"A"}, "X", "/covers/a.jpg"), Song(2, "Two", {"A"}, "X", "/covers/a.jpg")},
        {{1, MpegAudio(3)}, {2, MpegAudio(3)}});
  // A file for song 2 is there before the run; it is left untouched and still listed.
  std::ofstream(File("A - Two.mp3"), std::ios::binary) << "saved before";

  FetchAndRun(true, true, &stop);
  ASSERT_EQ(log.results.size(), 1u);
  EXPECT_EQ(log.results[0].failure, SongFailure::kInterrupted);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"77.m3u8", "A - Two.mp3"}));
  // 202 is song 2's 202000 ms in seconds. Song 1 was abandoned, so it is not listed.
  EXPECT_EQ(ReadWholeFile(File("77.m3u8")), "#EXTM3U\n#EXTINF:202,A - Two\nA - Two.mp3\n");
}

// The playlist file lists every song whose file is in the folder, saved now or before, in list
// order with its duration; a second run touches no song file and writes the list afresh.
TEST_F(TaggedRunTest, ThePlaylistFileListsTheSongsInTheFolderAndASecondRunTouchesNoFile) {
  std::vector<FixtureSong> songs = {Song(1, "One", {"A"}, "X", ""), Song(2, "#2 Hit", {"B"}, "X", ""),
                                    Song(3, "Gone", {"C"}, "X", ""), Song(4, "Four", {"D"}, "X", "")};
  songs[1].duration = "184400";  // rounds to 184 s
  // A non-numeric duration comes out as -1 in its EXTINF line.
  songs[3].duration = "\"long\"";
  Serve(songs, {{1, MpegAudio(3)}, {2, MpegAudio(3)}, {4, MpegAudio(3)}});  // song 3 answers 404
  // Song 4's file already exists, so it is listed with its bytes unchanged.
  std::ofstream(File("D - Four.mp3"), std::ios::binary) << "saved before";

  RunSummary summary = FetchAndRun(false, true);
  // Song 3 fails with a 404 and is left out of the list, yet writing the playlist file itself
  // succeeds.
  EXPECT_EQ(summary.failed, 1);
  EXPECT_FALSE(summary.playlistFileFailed);
  // The '#' in "#2 Hit" stays in both the EXTINF title and the file name.
  const std::string expected =
      "#EXTM3U\n"
      "#EXTINF:201,A - One\nA - One.mp3\n"
      "#EXTINF:184,B - #2 Hit\nB - #2 Hit.mp3\n"
      "#EXTINF:-1,D - Four\nD - Four.mp3\n";
  EXPECT_EQ(ReadWholeFile(File("77.m3u8")), expected);
  EXPECT_EQ(ReadWholeFile(File("D - Four.mp3")), "saved before");
  EXPECT_EQ(Entries(),
            (std::vector<std::string>{"77.m3u8", "A - One.mp3", "B - #2 Hit.mp3", "D - Four.mp3"}));

  // Write times are taken so the second run, now with tags on, can be shown to rewrite no existing
  // song file.
  std::map<std::string, std::filesystem::file_time_type> times;
  for (const std::string& name : Entries()) times[name] = std::filesystem::last_write_time(File(name));
  const std::size_t mediaRequests = services.MediaRequestCount();
  // Song 3 is now served, so the second run downloads only that song and adds it in list position
  // 3.
  services.ServeSong(3, test_support::OkResponse(MpegAudio(2), "audio/mpeg"));
  summary = FetchAndRun(true, true);
  EXPECT_EQ(summary.failed, 0);
  for (const char* name : {"A - One.mp3", "B - #2 Hit.mp3", "D - Four.mp3"}) {
    EXPECT_EQ(std::filesystem::last_write_time(File(name)), times[name]) << name;
  }
  EXPECT_EQ(services.MediaRequestCount(), mediaRequests + 1) << "only the missing song is fetched";
  EXPECT_EQ(ReadWholeFile(File("77.m3u8")),
            "#EXTM3U\n"
            "#EXTINF:201,A - One\nA - One.mp3\n"
            "#EXTINF:184,B - #2 Hit\nB - #2 Hit.mp3\n"
            "#EXTINF:203,C - Gone\nC - Gone.mp3\n"
            "#EXTINF:-1,D - Four\nD - Four.mp3\n");
}

}  // namespace
}  // namespace velbrook::test
