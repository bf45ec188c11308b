// Lyrics beside every saved song, in the window's run and the command line's with one and four songs
// at a time: a translation under its original line, a song with no translation, music without words
// and a failed lyric request leave no ".lrc" and no failure, an answer of a `lyrics = URL` template,
// a lyrics file of the user's kept, and with tags the same text in the song's USLT frame as a second
// reader of its own reads it.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/fetch_song_list.h"
#include "commands/program_state.h"
#include "commands/run_downloads.h"
#include "commands/run_songs.h"
#include "tests/commands/both_runs.h"
#include "tests/commands/mutagen_reader.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

// The id of the single playlist page, which the window's edit text also gives to the fetch.
constexpr char kPlaylist[] = "91";

// One song per case. Its id serves as the song id, as the key of its lyric answer and as the seed
// of its sample media bytes.
struct LyricCase {
  std::int64_t id;
  const char* title;
  test_support::Response answer;  // what the lyric address answers for the song
  const char* lrc;                // the ".lrc" expected; null for none
};

// Builds a new list on each call; SetUp serves from it and the tests compare against it. Only
// "translated" and "untranslated" should leave an ".lrc". A note with the pureMusic mark,
// "nolyric", a server error and an HTML body each leave none.
std::vector<LyricCase> LyricCases() {
  return {
      {11, "translated",
       test_support::JsonResponse(R"({"code":200,"lrc":{"lyric":"[00:01.00]Hello\n[00:02.50]World\n"},)"
                                  R"("tlyric":{"lyric":"[00:01.00]你好\n[00:02.50]世界\n"}})"),
       "[00:01.00]Hello\n[00:01.00]你好\n[00:02.50]World\n[00:02.50]世界\n"},
      {12, "untranslated",
       test_support::JsonResponse(R"({"code":200,"lrc":{"lyric":"[00:01.00]晴天\n"},"tlyric":{"lyric":""}})"),
       "[00:01.00]晴天\n"},
      {13, "music without words",
       test_support::JsonResponse(
           R"({"code":200,"pureMusic":true,"lrc":{"lyric":"[00:00.00] 纯音乐，请欣赏\n"}})"),
       nullptr},
      {14, "no lyrics", test_support::JsonResponse(R"({"code":200,"nolyric":true})"), nullptr},
      {15, "failed request", test_support::ServerErrorHtml(), nullptr},
      {16, "not json", test_support::TextResponse(200, "<html>busy</html>", "text/html"), nullptr},
  };
}

class LyricsRunTest : public ::testing::Test {
 protected:
  // Each song has the single artist "A", so its files are named "A - <title>.mp3" and "A -
  // <title>.lrc". Each song's audio is served under its id.
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    std::vector<FixtureSong> songs;
    for (const LyricCase& lyric : LyricCases()) {
      FixtureSong song = FixtureSong::Of(lyric.id, lyric.title, {"A"});
      song.albumJson = R"({"id":1,"name":"Album","picUrl":""})";
      songs.push_back(std::move(song));
      services.ServeSong(lyric.id, test_support::OkResponse(SampleMediaBytes(lyric.id), "audio/mpeg"));
      answers_.emplace(std::to_string(lyric.id), lyric.answer);
    }
    services.ServePlaylist(kPlaylist, PlaylistPage(songs));
    // Looks up the request's "id" query parameter and answers 404 for a missing or unknown id. The
    // host's lyric path and the template's "/lyric" path share this handler, so both sources give
    // the same answer for each song.
    const auto answer = [this](const test_support::RecordedRequest& request) {
      const auto found = answers_.find(request.QueryParam("id").value_or(""));
      return found == answers_.end() ? test_support::NotFoundHtml() : found->second;
    };
    services.playlistSite.Handle("/api/song/lyric", answer);
    services.media.Handle("/lyric", answer);
  }

  // Runs the list through `front` with lyrics from `source` into a fresh folder.
  RunRecord Run(Front front, const LyricsSource& source, bool tags) {
    RunRecord record;
    FakeWindow window(kPlaylist, record.folder.string());
    SongRecords records;
    // If the fetch lists nothing, the record is returned with its summary untouched.
    if (FetchSongList(window, services.PlaylistHost(), &records).listed == 0) return record;
    const SongResolver resolver{ResolverTemplate::ForHost(services.ResolverHost())};
    // The records from this fetch are passed along so the run has each song's details.
    const RunExtras extras{tags, false, &records, &source};
    // The window front runs through RunDownloads. The command-line fronts run through RunSongs
    // with 1 or 4 jobs, which covers lyrics written while several songs are in flight.
    if (front == Front::kWindow) {
      ProgramState state;
      record.summary = RunDownloads(window, state, resolver, nullptr, extras);
    } else {
      RunSongsOptions options;
      options.jobs = front == Front::kOneAtATime ? 1 : 4;
      EndedSongs ended;
      record.summary = RunSongs(window, resolver, options, ended, extras);
    }
    return record;
  }

  FixtureServices services;

 private:
  // Filled in SetUp and read by the answer handler; the keys are song ids written as text.
  std::map<std::string, test_support::Response> answers_;  // by song id
};

TEST_F(LyricsRunTest, EverySavedSongGetsItsLyricsBesideItAndNoneFailsForWantOfThem) {
  const LyricsSource host{services.PlaylistHost(), {}};
  // The template names {id} twice; the handler reads only the "id" parameter, so the answer
  // depends on every {id} being replaced.
  const LyricsSource byTemplate{services.PlaylistHost(), services.media.Url("/lyric?song={id}&id={id}")};
  for (const Front front : kFronts) {
    for (const LyricsSource* source : {&host, &byTemplate}) {
      SCOPED_TRACE(std::string(FrontName(front)) + (source == &host ? ", the host's" : ", a template's"));
      const RunRecord run = Run(front, *source, false);
      // A failed or missing lyric never counts as a failed song.
      EXPECT_EQ(run.summary.failed, 0);
      for (const LyricCase& lyric : LyricCases()) {
        const std::filesystem::path song = run.folder / ("A - " + std::string(lyric.title) + ".mp3");
        const std::filesystem::path lrc = run.folder / ("A - " + std::string(lyric.title) + ".lrc");
        EXPECT_EQ(FileBytes(song), SampleMediaBytes(lyric.id)) << lyric.title;
        if (lyric.lrc == nullptr) {
          EXPECT_FALSE(std::filesystem::exists(lrc)) << lyric.title;
        } else {
          EXPECT_EQ(FileBytes(lrc), lyric.lrc) << lyric.title;
        }
      }
      // 6 songs plus the 2 ".lrc" files of the translated and untranslated songs make 8, so no
      // ".part" or other file is left behind.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.folder), {}), 8) << "no stray files";
    }
  }
}

TEST_F(LyricsRunTest, WithTagsTheLyricsAreTheSongsUnsynchronisedLyricsFrame) {
  const LyricsSource host{services.PlaylistHost(), {}};
  for (const Front front : kFronts) {
    SCOPED_TRACE(FrontName(front));
    const RunRecord run = Run(front, host, true);
    EXPECT_EQ(run.summary.failed, 0);
    // The reader prints the tag's version, its number of USLT frames, and each frame's language,
    // encoding and text in hexadecimal.
    std::map<std::string, std::string> read = MutagenRead((run.folder / "A - translated.mp3").string());
    EXPECT_EQ(read["error"], "");
    EXPECT_EQ(read["frames"], "1");
    EXPECT_EQ(read["USLT"], "und 1 " + HexOf(LyricCases()[0].lrc));
    // A song without lyrics has no frame.
    read = MutagenRead((run.folder / "A - failed request.mp3").string());
    // The failed lyric request adds no frame at all, rather than an empty one.
    EXPECT_EQ(read["frames"], "0");
  }
}

TEST_F(LyricsRunTest, LyricsFileOfTheUsersIsNeverReplaced) {
  const LyricsSource host{services.PlaylistHost(), {}};
  for (const Front front : kFronts) {
    SCOPED_TRACE(FrontName(front));
    RunRecord run;
    FakeWindow window(kPlaylist, run.folder.string());
    ASSERT_GT(FetchSongList(window, services.PlaylistHost()).listed, 0);
    const std::string mine = "[00:00.00]my own words\n";
    { std::ofstream(run.folder / "A - translated.lrc", std::ios::binary) << mine; }
    // Tags are off and no records are passed; the only lyrics source is the host.
    const RunExtras extras{false, false, nullptr, &host};
    const SongResolver resolver{ResolverTemplate::ForHost(services.ResolverHost())};
    RunSummary summary;
    if (front == Front::kWindow) {
      ProgramState state;
      summary = RunDownloads(window, state, resolver, nullptr, extras);
    } else {
      RunSongsOptions options;
      options.jobs = front == Front::kOneAtATime ? 1 : 4;
      EndedSongs ended;
      summary = RunSongs(window, resolver, options, ended, extras);
    }
    EXPECT_EQ(summary.failed, 0);
    // Finding the user's ".lrc" is neither a failure nor a reason to rewrite it.
    EXPECT_EQ(FileBytes(run.folder / "A - translated.lrc"), mine);
    // The song itself is still saved beside the kept lyrics.
    EXPECT_TRUE(std::filesystem::exists(run.folder / "A - translated.mp3"));
  }
}

}  // namespace
}  // namespace velbrook::test
