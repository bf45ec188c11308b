#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/folder_record.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/encoding.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {

inline constexpr char kSyncedPlaylist[] = "42";

// One song of a fixture playlist, by the artist "A".
struct ListSong {
  std::int64_t id = 0;
  std::string title;
  std::string album = "Album";
  int track = 0;
};

// The bytes that the media host serves for a song: its own pattern and a length of its own.
inline std::string SyncSongBytes(std::int64_t id) {
  constexpr std::uint64_t kBaseBytes = 20000;
  return test_support::PatternBytes(kBaseBytes + static_cast<std::uint64_t>(id % 1000),
                                    static_cast<std::uint32_t>(id));
}

// One entry of a folder, as a run may change it: a file's bytes or a folder's mark, and its time of
// last change.
struct FolderEntry {
  bool folder = false;
  std::string bytes;
  std::filesystem::file_time_type changed;
  bool operator==(const FolderEntry&) const = default;
};
using FolderSnapshot = std::map<std::string, FolderEntry>;

// The program's sync over fixture services whose playlists change between runs.
class SyncCliTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The handler holds the pages itself: a connection's thread may outlive the test's members.
    services.playlistSite.Handle("/playlist", [pages = pages_](const test_support::RecordedRequest& request) {
      const std::lock_guard lock(pages->mutex);
      const auto found = pages->byId.find(request.QueryParam("id").value_or(""));
      if (found == pages->byId.end()) return test_support::NotFoundHtml();
      return test_support::HtmlResponse(found->second);
    });
  }

  // What `playlistId` lists from now on; each song's media is served whole.
  void List(const std::vector<ListSong>& songs, const std::string& playlistId = kSyncedPlaylist) {
    std::vector<FixtureSong> page;
    for (const ListSong& song : songs) {
      FixtureSong fixture = FixtureSong::Of(song.id, song.title, {"A"});
      fixture.albumJson = "{\"id\":1,\"name\":" + JsonString(song.album) + ",\"picUrl\":\"\"}";
      if (song.track > 0) fixture.no = std::to_string(song.track);
      page.push_back(std::move(fixture));
      services.ServeSong(song.id, test_support::OkResponse(SyncSongBytes(song.id), "audio/mpeg"));
    }
    const std::lock_guard lock(pages_->mutex);
    pages_->byId[playlistId] = PlaylistPage(page);
  }

  void Unlist(const std::string& playlistId = kSyncedPlaylist) {
    const std::lock_guard lock(pages_->mutex);
    pages_->byId.erase(playlistId);
  }

  // `velbrook sync` of the playlist into the songs' folder, each song tried once, with `options`.
  ProgramRun Sync(const std::vector<std::string>& options = {}, RunOptions run = {}) const {
    std::vector<std::string> arguments = {"sync", kSyncedPlaylist, Songs().string(), "--retries", "0"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return Run(std::move(arguments), std::move(run));
  }

  // Every file under the songs' folder but the record's, relative to it, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(Songs());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string relative = std::filesystem::relative(it->path(), Songs()).string();
      if (relative == kRecordFolder) {
        it.disable_recursion_pending();
      } else if (!it->is_directory()) {
        files.push_back(relative);
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  // Every entry under `folder`, the record's included.
  static FolderSnapshot Snapshot(const std::filesystem::path& folder) {
    FolderSnapshot snapshot;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      FolderEntry& taken = snapshot[std::filesystem::relative(entry.path(), folder).string()];
      taken.folder = entry.is_directory();
      if (!taken.folder) taken.bytes = ReadWhole(entry.path());
      taken.changed = std::filesystem::last_write_time(entry.path());
    }
    FolderEntry& top = snapshot["."];
    top.folder = true;
    top.changed = std::filesystem::last_write_time(folder);
    return snapshot;
  }

  // The record's songs as "ID FILE", sorted; "damaged" when it cannot be read.
  std::vector<std::string> RecordedSongs() const {
    const RecordRead read = ReadFolderRecord(Songs().string());
    if (read.status != RecordStatus::kOk) return {"damaged: " + read.error};
    std::vector<std::string> songs;
    for (const RecordedSong& song : read.record.Songs()) songs.push_back(song.id + " " + song.file);
    std::sort(songs.begin(), songs.end());
    return songs;
  }

  // The names in the record's folder, sorted.
  std::vector<std::string> RecordFolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Songs() / kRecordFolder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names that the playlist's ".m3u8" lists, in order.
  std::vector<std::string> PlaylistNames() const {
    std::istringstream lines(ReadWhole(Songs() / (std::string(kSyncedPlaylist) + ".m3u8")));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    return names;
  }

  // The songs whose media the media host was asked for, as "/songs/ID.mp3", sorted.
  std::vector<std::string> MediaRequested() const {
    std::vector<std::string> paths;
    for (const test_support::RecordedRequest& request : services.media.Requests())
      paths.push_back(request.Path());
    std::sort(paths.begin(), paths.end());
    return paths;
  }

 private:
  struct Pages {
    std::mutex mutex;
    std::map<std::string, std::string> byId;
  };
  std::shared_ptr<Pages> pages_ = std::make_shared<Pages>();
};

// The differences between two snapshots, for a failure message.
inline std::string SnapshotChanges(const FolderSnapshot& before, const FolderSnapshot& after) {
  std::string changes;
  for (const auto& [name, entry] : before) {
    const auto found = after.find(name);
    if (found == after.end()) {
      changes += "gone: " + name + "\n";
    } else if (!(found->second == entry)) {
      changes += "changed: " + name + "\n";
    }
  }
  for (const auto& [name, entry] : after) {
    if (before.count(name) == 0) changes += "new: " + name + "\n";
  }
  return changes;
}

}  // namespace velbrook::test
