// The services as `velbrook` meets them: playlist links where ids are asked for, resolver templates
// and their settings, the service's own song link when no resolver is set, and a resolver that
// cannot work, which ends the run with status 1.
#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "commands/settings_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/encoding.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"
#include "tests/support/unresolvable_host.h"

namespace velbrook::test {
namespace {

// Runs the program end to end against fixture services: a playlist site serving playlist "123",
// its songs and a resolver. Each test serves fixtures on the shared `services` object, runs the
// program through RunWithPlaylistHost so the playlist host is the fixture's, and then checks the
// exit status, the output, the song folder and the requests each fixture recorded. Request logs
// are cleared wherever a count must cover one run only. The last test instead reads the settings
// keys out of an error message and checks that the usage text lays them out in one column. Every
// served playlist and every run use this id.
constexpr char kPlaylistId[] = "123";

// A substring test, for errors that hold other lines around the one checked.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class ServicesTest : public CliTest {
 protected:
  // A playlist of songs "1" to "`count`" by "A", ids 1 to `count`, each served whole.
  void ServeSongs(int count) {
    std::vector<FixtureSong> songs;
    for (int id = 1; id <= count; ++id) {
      // Song n has title "n" and artist "A", so its list line is "n\tA - n", its file is "A -
      // n.mp3" and its body is "song n".
      songs.push_back(FixtureSong::Of(id, std::to_string(id), {"A"}));
      services.ServeSong(id, test_support::OkResponse("song " + std::to_string(id), "audio/mpeg"));
    }
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
  }

  // The program against the fixture playlist site, with `arguments` and nothing else set.
  ProgramRun RunWithPlaylistHost(std::vector<std::string> arguments) const {
    // The option goes last, so the command word stays first: {"list", "123"} becomes {"list",
    // "123", "--playlist-host", host}.
    arguments.insert(arguments.end(), {"--playlist-host", services.PlaylistHost()});
    return RunBare(arguments);
  }
};

TEST_F(ServicesTest, ListTakesEveryFormOfPlaylistLinkAndFetchesFromThePlaylistHost) {
  ServeSongs(1);
  const std::vector<std::string> forms = {
      "123",
      "https://music.163.com/playlist?id=123",
      "https://music.163.com/#/playlist?id=123&userid=9",
      "https://y.music.163.com/m/playlist?id=123",
      "分享歌单: 我喜欢 https://y.music.163.com/m/playlist?id=123&userid=9 (来自@网易云音乐)",
      "http://elsewhere.example:81/a/playlist?id=123",
  };
  for (const std::string& form : forms) {
    // Cleared for each form, so that the count of 1 below belongs to this form alone.
    services.ClearRequests();
    const ProgramRun run = RunWithPlaylistHost({"list", form});
    EXPECT_EQ(run.exitCode, 0) << form << "\n" << Describe(run);
    EXPECT_EQ(run.out, "1\tA - 1\n") << form;
    ASSERT_EQ(services.playlistSite.RequestCount(), 1u) << form;
    // Whatever the form, including share text, an extra userid parameter or another host and port,
    // the request goes to the fixture host and carries only id=123.
    EXPECT_EQ(services.playlistSite.LastRequest()->target, "/playlist?id=123") << form;
  }
}

TEST_F(ServicesTest, ALinkToSomethingElseIsABadCommandLineThatSaysWhatItNames) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://music.163.com/#/album?id=5", "is a link to an album, not to a playlist"},
      {"https://music.163.com/song?id=186016", "is a link to a song, not to a playlist"},
      {"https://music.163.com/#/user/home?id=32953014", "is a link to a user's page, not to a playlist"},
      {"https://music.163.com/#/artist?id=6452", "is a link to an artist, not to a playlist"},
      {"https://163cn.tv/zKXfo9", "is a short link, which names no playlist by itself"},
      {"https://example.org/", "is a link that names no playlist"},
  };
  for (const auto& [link, said] : cases) {
    // The folder is given, so the link is the only thing wrong on the command line, which makes
    // status 64.
    const ProgramRun run = RunWithPlaylistHost({"save", link, Songs().string()});
    EXPECT_EQ(run.exitCode, 64) << Describe(run);
    EXPECT_TRUE(run.errors.starts_with("velbrook: \"" + link + "\" " + said)) << run.errors;
  }
  // Every link is refused before any fetch, so the playlist site sees no request across all six
  // cases.
  EXPECT_EQ(services.playlistSite.RequestCount(), 0u);
}

// With no resolver anywhere, `save` asks the service's own song link on the playlist host.
TEST_F(ServicesTest, WithoutAResolverTheServicesOwnLinkSavesTheSongsThatAnyoneMayPlay) {
  ServeSongs(2);
  services.playlistSite.Serve("/404", test_support::HtmlResponse("<p>会员专享</p>"));
  services.playlistSite.Handle("/song/media/outer/url",
                               [media = services.MediaUrl(1)](const test_support::RecordedRequest& request) {
                                 if (request.QueryParam("id") == "1.mp3")
                                   return test_support::Redirect(media);
                                 return test_support::Redirect("/404");
                               });
  const ProgramRun run = RunWithPlaylistHost({"save", kPlaylistId, Songs().string()});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  EXPECT_EQ(ReadWhole(Songs() / "A - 1.mp3"), "song 1");
  EXPECT_TRUE(Contains(run.errors,
                       "failed: A - 2 (the service gives this song only to members; set a resolver "
                       "(resolver = URL in velbrook.conf, or --resolver URL))\n"))
      << run.errors;
  // The failed song leaves no file behind, partial or whole.
  EXPECT_EQ(SongFolderEntries(), std::vector<std::string>{"A - 1.mp3"});
}

// A template from the options, the settings file or both: the options win, one source may not name
// two resolvers, and a template that no request can carry names its key.
TEST_F(ServicesTest, TheResolverTemplateComesFromTheOptionsOrTheFile) {
  ServeSongs(1);
  services.resolver.Handle("/v1/url", [media = services.MediaUrl(1)](const test_support::RecordedRequest&) {
    // The resolver answers with data[0].url naming the media of song 1.
    return test_support::JsonResponse(R"({"data":[{"url":)" + JsonString(media) + "}]}");
  });
  // {br} takes the bitrate 192 from the settings file, and the literal "000" after it makes
  // br=192000. The file's resolver-host names a host that cannot resolve, so the request reaching
  // the fixture resolver shows that --resolver wins over it.
  const std::string resolver = "http://" + services.ResolverHost() + "/v1/url?id={id}&br={br}000";
  WriteSettings("resolver-host = " + test_support::UnresolvableHost() + "\nbitrate = 192\n");
  const ProgramRun run = RunWithPlaylistHost({"save", kPlaylistId, Songs().string(), "--resolver", resolver});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_EQ(services.resolver.RequestCount(), 1u);
  EXPECT_EQ(services.resolver.LastRequest()->target, "/v1/url?id=1&br=192000");

  struct Case {
    std::string file;
    std::vector<std::string> options;
    int exitCode;
    std::string error;
  };
  const std::string file = SettingsFile().string();
  // Errors in the settings file end with status 1 and begin with the file's path. Errors on the
  // command line end with 64.
  const std::vector<Case> cases = {
      {"resolver = " + resolver + "\nresolver-host = r.example\n",
       {},
       1,
       file + ": resolver, resolver-host: only one of the two may be set"},
      {"",
       {"--resolver", resolver, "--resolver-host", "r.example"},
       64,
       "--resolver, --resolver-host: only one of the two may be set"},
      {"resolver = http://r.example/?id={song}\n",
       {},
       1,
       file + ": resolver: \"http://r.example/?id={song}\" holds \"{song}\", which is no field"},
      {"",
       {"--resolver", "ftp://r.example/{id}"},
       64,
       "--resolver: \"ftp://r.example/{id}\" is not an http:// or https:// URL"},
      {"", {"--bitrate", "1000"}, 64, "--bitrate: \"1000\" is not one of 128, 192, 320 or 999"},
  };
  for (const Case& c : cases) {
    // Rewritten on each case, an empty string included, so one case's file never carries into the
    // next.
    WriteSettings(c.file);
    std::vector<std::string> arguments = {"save", kPlaylistId, Songs().string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun refused = RunWithPlaylistHost(arguments);
    EXPECT_EQ(refused.exitCode, c.exitCode) << Describe(refused);
    EXPECT_TRUE(refused.errors.starts_with("velbrook: " + c.error)) << refused.errors;
  }
}

// A resolver that cannot work ends the run with status 1 and says what to change; the songs after it
// are not tried, whatever the number under way.
TEST_F(ServicesTest, AResolverThatCannotWorkEndsTheRunWithStatusOne) {
  ServeSongs(7);
  test_support::ClosedPort closed;
  // The closed port gives a URL whose connections fail; the test stops here if it could not be set
  // up.
  ASSERT_TRUE(closed.Ok());
  struct Case {
    std::string resolver;
    std::string why;
    int tried;
  };
  // Of 7 songs, the unresolvable host stops the run after 1 is tried, leaving 6 not tried. The
  // closed port stops it after 5, leaving 2.
  const std::vector<Case> cases = {
      {"http://" + test_support::UnresolvableHost() + "/api?id={id}",
       "the resolver's host name does not resolve", 1},
      {closed.Url("/api?id={id}"), "the first 5 songs could not reach the resolver", 5},
  };
  for (const Case& c : cases) {
    // The counts must be the same with one job and with four.
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(c.resolver + " -j " + jobs);
      const ProgramRun run = RunWithPlaylistHost(
          {"save", kPlaylistId, Songs().string(), "--resolver", c.resolver, "-j", jobs, "--retries", "0"});
      EXPECT_EQ(run.exitCode, 1) << Describe(run);
      const std::string notTried = std::to_string(7 - c.tried);
      EXPECT_TRUE(Contains(run.errors, "0 saved, 0 skipped, " + std::to_string(c.tried) + " failed, " +
                                           notTried + " not tried\n"))
          << run.errors;
      EXPECT_TRUE(Contains(run.errors, "velbrook: the run ended early: " + c.why + " (resolver " +
                                           c.resolver + "); " + notTried +
                                           " songs not tried. Set another resolver"))
          << run.errors;
      // One failure line per tried song, plus the summary and the ended-early line. For the closed
      // port that is 5 + 2 = 7.
      EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), c.tried + 2) << run.errors;
    }
  }
}

// The usage names every key of the settings file, each with its meaning in one column.
TEST(UsageTest, TheUsageListsEverySettingsKeyInAlignedColumns) {
  ProgramSettings settings;
  // The error for an unknown key lists the valid keys between "are " and the last ')'.
  const std::string notAKey = ApplySetting("no-such-key", "", settings).value_or("");
  const std::string keys =
      notAKey.substr(notAKey.find("are ") + 4, notAKey.rfind(')') - notAKey.find("are ") - 4);
  std::istringstream names(keys);
  std::optional<std::size_t> column;
  for (std::string key; std::getline(names, key, ',');) {
    // Drops the space that each ", " separator leaves before the next key.
    key.erase(0, key.find_first_not_of(' '));
    // Each key must open an indented usage line written as "  key = ".
    const std::size_t at = UsageText().find("\n  " + key + " = ");
    ASSERT_NE(at, std::string::npos) << key;
    const std::string line = UsageText().substr(at + 1, UsageText().find('\n', at + 1) - at - 1);
    // The meaning begins at the first non-space after the first double space. The search starts at
    // 2 to pass over the two spaces of the indent.
    const std::size_t meaning = line.find_first_not_of(' ', line.find("  ", 2));
    // The first key fixes the column, and every later key must match it.
    if (!column) column = meaning;
    EXPECT_EQ(meaning, *column) << line;
  }
  // Fails when the message named no key at all.
  EXPECT_TRUE(column.has_value());
}

}  // namespace
}  // namespace velbrook::test
