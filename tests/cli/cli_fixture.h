#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/program_run.h"
#include "tests/support/fixture_services.h"

namespace velbrook::test {

// The fixture services and two fresh folders: one for the songs and one that stands for
// XDG_CONFIG_HOME, so that no test reads the settings of the machine it runs on.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    std::error_code error;
    root = std::filesystem::temp_directory_path(error) /
           ("velbrook-cli-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    ASSERT_TRUE(std::filesystem::create_directories(root / "songs", error)) << error.message();
    ASSERT_TRUE(std::filesystem::create_directories(root / "config" / "velbrook", error)) << error.message();
  }

  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(root, error);
  }

  std::filesystem::path Songs() const { return root / "songs"; }
  std::filesystem::path ConfigHome() const { return root / "config"; }
  std::filesystem::path SettingsFile() const { return ConfigHome() / "velbrook" / "velbrook.conf"; }

  void WriteSettings(const std::string& text) const {
    std::ofstream file(SettingsFile(), std::ios::binary | std::ios::trunc);
    file << text;
  }

  // The program with the fixture hosts as options and the test's own settings folder.
  ProgramRun Run(std::vector<std::string> arguments, RunOptions options = {}) const {
    arguments.insert(arguments.end(), {"--playlist-host", services.PlaylistHost(), "--resolver-host",
                                       services.ResolverHost()});
    return RunBare(std::move(arguments), std::move(options));
  }

  // The program with only the given arguments.
  ProgramRun RunBare(const std::vector<std::string>& arguments, RunOptions options = {}) const {
    options.environment.emplace("XDG_CONFIG_HOME", ConfigHome().string());
    return RunVelbrook(arguments, options);
  }

  std::vector<std::string> SongFolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Songs())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  FixtureServices services;
  std::filesystem::path root;

 private:
  static inline int counter = 0;
};

// A printable form of a run for failure messages.
inline std::string Describe(const ProgramRun& run) {
  return "exit " + std::to_string(run.exitCode) + ", signal " + std::to_string(run.signal) +
         (run.killed ? ", killed at the time limit" : "") + "\n--- stdout\n" + run.out + "--- stderr\n" +
         run.errors;
}

}  // namespace velbrook::test
