// The settings file and the host options, on their own and through the program.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "commands/host_setting.h"
#include "commands/settings_file.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/closed_port.h"
#include "tests/support/playlist_page.h"

namespace velbrook::test {
namespace {

// The table fixes where IsHostSetting draws its line. Taken are a name, a dotted IPv4 address or a
// bracketed IPv6 address, with an optional port of 1 to 65535 written without a sign or a leading
// zero. Refused are a scheme, path, query, fragment or user part, any space, control or non-ASCII
// byte, an empty label or one with a hyphen at either end, an IPv4 octet above 255 or with a
// leading zero, three octets, an unbracketed or zone-scoped IPv6 address, and a name in brackets.
TEST(HostSettingTest, OnlyAHostWithAnOptionalPortIsTaken) {
  const std::pair<const char*, bool> cases[] = {
      {"music.example.org", true},
      {"resolver", true},
      {"a-b.example:8080", true},
      {"127.0.0.1", true},
      {"127.0.0.1:65535", true},
      {"[::1]", true},
      {"[2001:db8::7]:80", true},
      {"Example.ORG", true},
      {"", false},
      {"http://example.org", false},
      {"example.org/api", false},
      {"example.org:", false},
      {"example.org:0", false},
      {"example.org:65536", false},
      {"example.org:080", false},
      {"example.org:+80", false},
      {"user@example.org", false},
      {"exa mple.org", false},
      {" example.org", false},
      {"example.org\n", false},
      {"exam\x01ple.org", false},
      {"-example.org", false},
      {"example-.org", false},
      {"example..org", false},
      {".example.org", false},
      {"bücher.example", false},
      {"256.1.1.1", false},
      {"1.2.3", false},
      {"01.2.3.4", false},
      {"::1", false},
      {"[::1", false},
      {"[::1]x", false},
      {"[fe80::1%eth0]", false},
      {"[example.org]", false},
      {"example.org?x", false},
      {"example.org#x", false},
  };
  // The value is printed between quotes so that a leading space or a trailing newline shows in a
  // failure message.
  for (const auto& [value, taken] : cases) EXPECT_EQ(IsHostSetting(value), taken) << '"' << value << '"';
  // A 63-byte label is taken and a 64-byte one refused, so the length limit per label lies exactly
  // between them.
  EXPECT_TRUE(IsHostSetting(std::string(63, 'a') + ".example"));
  EXPECT_FALSE(IsHostSetting(std::string(64, 'a') + ".example"));
}

// SettingsFilePath reads the environment through the function it is given. XDG_CONFIG_HOME counts
// only when set, non-empty and absolute. Otherwise HOME/.config is used, and the path is empty
// when neither is set.
TEST(SettingsFilePathTest, ConfigHomeThenHome) {
  struct Case {
    const char* configHome;
    const char* home;
    std::string path;
  };
  const Case cases[] = {
      {"/cfg", "/home/u", "/cfg/velbrook/velbrook.conf"},
      {nullptr, "/home/u", "/home/u/.config/velbrook/velbrook.conf"},
      {"", "/home/u", "/home/u/.config/velbrook/velbrook.conf"},
      {"relative", "/home/u", "/home/u/.config/velbrook/velbrook.conf"},
      {nullptr, nullptr, ""},
  };
  for (const Case& entry : cases) {
    // Only the two names are answered; nullptr for any other name, or for a null field of the
    // case, stands for an unset variable.
    EXPECT_EQ(SettingsFilePath([&entry](const char* name) -> const char* {
                return std::string(name) == "XDG_CONFIG_HOME" ? entry.configHome
                       : std::string(name) == "HOME"          ? entry.home
                                                              : nullptr;
              }),
              entry.path);
  }
}

// Read passes build settings with their own recognisable values, so each test can tell which keys
// came from the file and which are the defaults left in place.
class SettingsFileTest : public CliTest {
 protected:
  SettingsFileResult Read() const {
    return ReadSettingsFile(SettingsFile().string(),
                            ProgramSettings{"built.playlist", "built.resolver", "d"});
  }
};

TEST_F(SettingsFileTest, TheFileOverridesTheBuildSettingsKeyByKey) {
  // A missing file is no error, and every key keeps its build value.
  EXPECT_EQ(Read().settings.playlistHost, "built.playlist") << "a missing file leaves the build settings";
  EXPECT_EQ(Read().error, "");

  // Setting one key leaves the other host at its build value: the file overrides key by key, not
  // as a whole.
  WriteSettings("resolver-host = resolver.example:8080\n");
  SettingsFileResult read = Read();
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.settings.playlistHost, "built.playlist");
  EXPECT_EQ(read.settings.resolverHost, "resolver.example:8080");

  // Comment lines, a "[General]" section, an "=" without spaces and a quoted value are all
  // accepted. The quotes are not part of the value.
  WriteSettings("# hosts\n[General]\nplaylist-host=\"[::1]:81\"\nresolver-host = 10.0.0.1\n");
  read = Read();
  EXPECT_EQ(read.error, "");
  EXPECT_EQ(read.settings.playlistHost, "[::1]:81");
  EXPECT_EQ(read.settings.resolverHost, "10.0.0.1");
  // Neither boolean is in this file, so both keep the build default false.
  EXPECT_FALSE(read.settings.tags);
  EXPECT_FALSE(read.settings.m3u);

  WriteSettings("tags = true\nm3u=true\n");
  read = Read();
  EXPECT_EQ(read.error, "");
  EXPECT_TRUE(read.settings.tags);
  EXPECT_TRUE(read.settings.m3u);
  // Each boolean is read on its own, so mixed values come back as written.
  WriteSettings("tags = false\nm3u = true\n");
  read = Read();
  EXPECT_FALSE(read.settings.tags);
  EXPECT_TRUE(read.settings.m3u);
}

// Every message begins with the file's path and the key. starts_with lets a case fix only that
// beginning, with the explanation that follows left free.
TEST_F(SettingsFileTest, ABadFileIsAnErrorThatNamesTheFileAndTheKey) {
  const std::string path = SettingsFile().string();
  // The "r\x7" case has an escape inside quotes that yields a control byte, which the message
  // shows as \x07. The "[hosts]" case shows that a key under any section but General is named with
  // its section and refused.
  const std::pair<std::string, std::string> cases[] = {
      {"resolver-host = http://r.example\n",
       path + ": resolver-host: \"http://r.example\" is not a host name or address with an optional port"},
      {"playlist-host = p.example/x\n", path + ": playlist-host: \"p.example/x\" is not a host name"},
      {"playlist-host =\n", path + ": playlist-host: \"\" is not a host name"},
      {"resolver-host = \"r.example \"\n", path + ": resolver-host: \"r.example \" is not"},
      {"resolver-host = \"r\\x7\"\n", path + ": resolver-host: \"r\\x07\" is not"},
      {"resolver-host = a.example, b.example\n", path + ": resolver-host: holds several values"},
      {"jobs = 17\n", path + ": jobs: \"17\" is not a whole number from 1 to 16"},
      {"jobs = 0\n", path + ": jobs: \"0\" is not a whole number from 1 to 16"},
      {"retries = 101\n", path + ": retries: \"101\" is not a whole number from 0 to 100"},
      {"retries = -1\n", path + ": retries: \"-1\" is not a whole number"},
      {"retries = 2.5\n", path + ": retries: \"2.5\" is not a whole number"},
      {"resolver_host = r.example\n",
       path + ": resolver_host: is not a setting (the settings are playlist-host, resolver, resolver-host, "
              "bitrate, jobs, retries, tags, m3u, output, lyrics)"},
      {"tags = yes\n", path + ": tags: \"yes\" is neither true nor false"},
      {"m3u = on\n", path + ": m3u: \"on\" is neither true nor false"},
      {"output = {artist} - {name}\n", path + ": output: \"{artist} - {name}\" is no name template: "},
      {"output = ../{title}\n", path + ": output: \"../{title}\" is no name template: "},
      {"lyrics = yes\n", path + ": lyrics: \"yes\" is neither true, false nor a lyrics address: it "},
      {"lyrics = http://l.example/lyric?id={id}&br={br}\n",
       path + ": lyrics: \"http://l.example/lyric?id={id}&br={br}\" is neither true, false nor a lyrics "
              "address: it holds {br}"},
      {"[hosts]\nresolver-host = r.example\n", path + ": hosts/resolver-host: is not a setting"},
  };
  for (const auto& [text, error] : cases) {
    WriteSettings(text);
    const SettingsFileResult read = Read();
    EXPECT_TRUE(read.error.starts_with(error)) << text << " gave: " << read.error;
    // After any bad file the resolver host is still "built.resolver": a failed read gives back the
    // build settings untouched.
    EXPECT_EQ(read.settings.resolverHost, "built.resolver") << text;
  }
  // A folder in the file's place is an error, unlike a missing file, which is silently skipped.
  std::filesystem::remove(SettingsFile());
  std::filesystem::create_directory(SettingsFile());
  EXPECT_EQ(Read().error, path + ": cannot be read: it is a folder");
}

// Through the program: the options win over the file, the file over the build settings, and a bad
// value ends the program before any request.
TEST_F(SettingsFileTest, TheProgramTakesItsHostsFromOptionsThenTheFile) {
  services.ServePlaylist("5", PlaylistPage({FixtureSong::Of(7, "T", {"A"})}));
  test_support::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  const std::string nowhere = "127.0.0.1:" + std::to_string(closed.Port());

  WriteSettings("playlist-host = " + services.PlaylistHost() + "\n");
  ProgramRun run = RunBare({"list", "5"});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.out, "7\tA - T\n");

  // The file now points at a port that refuses connections. With the option given the run still
  // succeeds, so the option wins over the file. Without it, the run fails with exit code 1.
  WriteSettings("playlist-host = " + nowhere + "\n");
  run = RunBare({"list", "5", "--playlist-host", services.PlaylistHost()});
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
  run = RunBare({"list", "5"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);

  // Without XDG_CONFIG_HOME the file lies under HOME.
  WriteSettings("playlist-host = " + services.PlaylistHost() + "\n");
  // The whole velbrook folder moves from the config home to HOME/.config. The run only succeeds if
  // the file is found there once XDG_CONFIG_HOME is unset.
  std::filesystem::create_directories(root / "home" / ".config");
  std::filesystem::rename(ConfigHome() / "velbrook", root / "home" / ".config" / "velbrook");
  RunOptions underHome;
  underHome.environment = {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", (root / "home").string()}};
  run = RunVelbrook({"list", "5"}, underHome);
  EXPECT_EQ(run.exitCode, 0) << Describe(run);
}

// A bad value in the file ends the run with 1 and no usage text. A bad option ends it with 64 and
// the usage text.
TEST_F(SettingsFileTest, TheProgramRefusesABadValueInTheFileOrInAnOption) {
  services.ServePlaylist("5", PlaylistPage({FixtureSong::Of(7, "T", {"A"})}));
  WriteSettings("resolver-host = " + services.ResolverHost() + "/music\n");
  ProgramRun run = Run({"list", "5"});
  EXPECT_EQ(run.exitCode, 1) << Describe(run);
  EXPECT_NE(run.errors.find("velbrook: " + SettingsFile().string() + ": resolver-host: \"" +
                            services.ResolverHost() + "/music\" is not a host name"),
            std::string::npos)
      << run.errors;
  // No request reached the playlist host, so the bad file stopped the run before any network work.
  EXPECT_EQ(services.playlistSite.RequestCount(), 0u);

  // The file is removed so that only the option can cause the error that follows.
  std::filesystem::remove(SettingsFile());
  run = Run({"list", "5", "--resolver-host", "resolver.example path"});
  EXPECT_EQ(run.exitCode, 64) << Describe(run);
  EXPECT_NE(run.errors.find("velbrook: --resolver-host: \"resolver.example path\" is not a host name"),
            std::string::npos)
      << run.errors;
  EXPECT_NE(run.errors.find("Usage:"), std::string::npos);
}

// The window reads the same file: a bad value shows in a message box instead of the window.
TEST_F(SettingsFileTest, TheWindowShowsABadValueAndDoesNotOpen) {
  WriteSettings("playlist-host = ftp://p.example\n");
  RunOptions options;
  options.environment = {{"QT_QPA_PLATFORM", "offscreen"}};
  options.timeLimit = std::chrono::seconds(20);
  // The message box waits for a click that never comes, so the test ends the program once the error
  // has been told.
  const std::string expected = SettingsFile().string() + ": playlist-host: \"ftp://p.example\" is not";
  // The run is interrupted as soon as the expected message has been written, because the message
  // box would otherwise wait for ever.
  options.interruptWhen = [&expected](const std::string& errors) {
    return errors.find(expected) != std::string::npos;
  };
  const ProgramRun run = RunBare({}, options);
  EXPECT_NE(run.errors.find("velbrook: " + expected), std::string::npos) << Describe(run);
  // The run must end through that interrupt, not be killed when the 20-second limit runs out.
  EXPECT_FALSE(run.killed) << Describe(run);
}

}  // namespace
}  // namespace velbrook::test
