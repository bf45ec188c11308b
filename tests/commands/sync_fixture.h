#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/fetch_song_list.h"
#include "commands/folder_record.h"
#include "commands/listed_songs.h"
#include "commands/name_template.h"
#include "commands/run_sync.h"
#include "tests/commands/both_runs.h"
#include "tests/support/fixture_services.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {

// One song of a fixture playlist: its id, title, one artist, album and track.
struct ListSong {
  std::int64_t id = 0;
  std::string title;
  std::string artist = "A";
  std::string album = "Album";
  int track = 0;
};

// How a test syncs.
struct SyncSettings {
  int jobs = 1;
  const char* output = kDefaultNameTemplate;
  bool tags = false;
  bool m3u = true;
  const ItemSelection* items = nullptr;
};

// The bytes that the media host serves for a song: real MPEG audio, its length its own.
inline std::string SongBytes(std::int64_t id) { return SampleMediaBytes(id); }

// Fixture services whose playlists change between syncs, and syncs of them into a folder through the
// commands, as the command line runs them.
class SyncFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    services.playlistSite.Handle("/playlist", [this](const test_support::RecordedRequest& request) {
      const std::lock_guard lock(mutex_);
      const auto found = playlists_.find(request.QueryParam("id").value_or(""));
      if (found == playlists_.end()) return test_support::NotFoundHtml();
      return test_support::HtmlResponse(found->second);
    });
  }

  // What the playlist `playlistId` lists from now on; its songs' media are served.
  void List(const std::string& playlistId, const std::vector<ListSong>& songs) {
    std::vector<FixtureSong> page;
    for (const ListSong& song : songs) {
      FixtureSong fixture = FixtureSong::Of(song.id, song.title, {song.artist});
      fixture.albumJson = "{\"id\":1,\"name\":" + JsonString(song.album) + ",\"picUrl\":\"\"}";
      if (song.track > 0) fixture.no = std::to_string(song.track);
      page.push_back(std::move(fixture));
      services.ServeSong(song.id, test_support::OkResponse(SongBytes(song.id), "audio/mpeg"));
    }
    const std::lock_guard lock(mutex_);
    playlists_[playlistId] = PlaylistPage(page);
  }

  // Syncs `playlistId` into `folder` as `settings` say; the steps it took go to `steps`.
  SyncOutcome Sync(const std::filesystem::path& folder, const std::string& playlistId,
                   const SyncSettings& settings = {}) {
    FakeWindow window(playlistId, folder.string());
    SongRecords records;
    if (FetchSongList(window, services.PlaylistHost(), &records).listed == 0) {
      ADD_FAILURE() << "no list for " << playlistId;
      return {};
    }
    const ParsedNameTemplate parsed = ParseNameTemplate(settings.output);
    EXPECT_TRUE(parsed.nameTemplate) << parsed.error;
    SyncRequest request{folder.string(),
                        playlistId,
                        ListedSongsOf(window, records, *parsed.nameTemplate),
                        settings.items,
                        {}};
    RunSongsOptions options;
    options.jobs = settings.jobs;
    options.retries = 0;
    EndedSongs ended;
    const SyncOutcome outcome =
        RunSync(window, SongResolver{ResolverTemplate::ForHost(services.ResolverHost())}, options, ended,
                RunExtras{settings.tags, settings.m3u, &records, nullptr}, request,
                [this](const SyncStepEnd& step) { steps.push_back(step); });
    results = ended.results;
    return outcome;
  }

  // The files in `folder` but its record's, relative to it, sorted.
  static std::vector<std::string> Files(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string relative = std::filesystem::relative(it->path(), folder).string();
      if (relative == kRecordFolder) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file()) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // The names that the playlist file of `playlistId` lists, in order.
  static std::vector<std::string> PlaylistNames(const std::filesystem::path& folder,
                                                const std::string& playlistId) {
    std::istringstream lines(FileBytes(folder / (playlistId + ".m3u8")));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
  }

  static FolderRecord Record(const std::filesystem::path& folder) {
    const RecordRead read = ReadFolderRecord(folder.string());
    EXPECT_EQ(read.status, RecordStatus::kOk) << read.error;
    return read.record;
  }

  FixtureServices services;
  std::vector<SyncStepEnd> steps;
  std::map<int, SongResult> results;

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> playlists_;  // pages by playlist id
};

}  // namespace velbrook::test
