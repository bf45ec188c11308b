/*
 * Runs ParseCommandLine over tables of argument lists and checks what each one must give back.
 * Accepted lists must yield a command, playlist id, folder, quiet flag and settings. Rejected
 * lists must yield an exact error text. Help and version must be accepted without a command. Each
 * row is parsed on its own, and every failure message prints the argument list, so the failing row
 * can be found.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace velbrook::test {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

// Options may come before, between or after the positional arguments, and a "--" makes everything
// after it positional. For example, {"--", "save", "9", "--quiet"} gives the folder "--quiet" and
// leaves quiet false.
TEST(CommandLineTest, OptionsStandAnywhereAndDoubleDashEndsThem) {
  struct Case {
    std::vector<std::string> arguments;
    CommandName command;
    std::string id;
    std::string folder;
    bool quiet;
    // Expected name/value pairs, in the order given and with repeats kept. So "--playlist-host=p
    // --playlist-host q" yields both pairs, and a reader of the list can let the later one win.
    Settings settings;
  };
  // "9223372036854775807" is the largest signed 64-bit value and passes as an id. The error table
  // shows that one more is refused. In "-qj2", q sets quiet and j takes the rest of the cluster,
  // "2", as its value.
  const Case cases[] = {
      {{"list", "123"}, CommandName::kList, "123", "", false, {}},
      {{"-q", "save", "9", "out"}, CommandName::kSave, "9", "out", true, {}},
      {{"save", "9", "out", "--quiet"}, CommandName::kSave, "9", "out", true, {}},
      {{"save", "--resolver-host", "r:8", "9"},
       CommandName::kSave,
       "9",
       "",
       false,
       {{"resolver-host", "r:8"}}},
      {{"list", "9", "--playlist-host=p", "--playlist-host", "q"},
       CommandName::kList,
       "9",
       "",
       false,
       {{"playlist-host", "p"}, {"playlist-host", "q"}}},
      // After "--" a folder may begin with a dash.
      {{"save", "9", "--", "-q"}, CommandName::kSave, "9", "-q", false, {}},
      {{"--", "save", "9", "--quiet"}, CommandName::kSave, "9", "--quiet", false, {}},
      {{"save", "9223372036854775807"}, CommandName::kSave, "9223372036854775807", "", false, {}},
      // A one-letter option with a value takes the rest of its cluster or the next argument.
      {{"save", "9", "-j", "8", "-qj2", "--jobs=3", "-j16", "--retries", "0"},
       CommandName::kSave,
       "9",
       "",
       true,
       {{"jobs", "8"}, {"jobs", "2"}, {"jobs", "3"}, {"jobs", "16"}, {"retries", "0"}}},
      // The switches are settings too, so that the last one given wins over the file and each other.
      {{"save", "9", "Music", "--tags", "--m3u", "--no-tags"},
       CommandName::kSave,
       "9",
       "Music",
       false,
       {{"tags", "true"}, {"m3u", "true"}, {"tags", "false"}}},
      {{"--no-m3u", "save", "9"}, CommandName::kSave, "9", "", false, {{"m3u", "false"}}},
  };
  for (const Case& entry : cases) {
    const ParsedCommandLine parsed = ParseCommandLine(entry.arguments);
    const std::string name = ::testing::PrintToString(entry.arguments);
    // ASSERT_EQ returns from the whole test, so after the first row that fails to parse, the later
    // rows are not checked.
    ASSERT_EQ(parsed.error, "") << name;
    EXPECT_EQ(parsed.commandLine.command, entry.command) << name;
    EXPECT_EQ(parsed.commandLine.playlistId, entry.id) << name;
    EXPECT_EQ(parsed.commandLine.folder, entry.folder) << name;
    EXPECT_EQ(parsed.commandLine.quiet, entry.quiet) << name;
    EXPECT_EQ(parsed.commandLine.settings, entry.settings) << name;
  }
}

// An argument such as "-5" is read as an option unless it follows "--". After "--" it reaches the
// id check and fails there instead. In the cluster "-qx", the error names only the unknown letter.
// An empty folder is an error, not the same as no folder.
TEST(CommandLineTest, BadCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"-q"}, "no command given"},
      {{"fetch", "1"}, "unknown command \"fetch\""},
      {{"list"}, "list needs a playlist id"},
      {{"list", "1", "2"}, "list takes at most 1 argument, not 2"},
      {{"save", "1", "a", "b"}, "save takes at most 2 arguments, not 3"},
      {{"list", "12a"},
       "\"12a\" is neither a playlist id (the digits of the playlist's number) nor a playlist link"},
      {{"list", "9223372036854775808"},
       "\"9223372036854775808\" is neither a playlist id (the digits of the playlist's number) nor a "
       "playlist link"},
      {{"list", "--", "-5"},
       "\"-5\" is neither a playlist id (the digits of the playlist's number) nor a playlist link"},
      {{"list", "-5"}, "unknown option -5"},
      {{"list", "1", "--verbose"}, "unknown option --verbose"},
      {{"list", "1", "-qx"}, "unknown option -x"},
      {{"list", "1", "--resolver-host"}, "--resolver-host needs a value"},
      {{"list", "1", "--quiet=yes"}, "--quiet takes no value"},
      {{"save", "1", "-j"}, "-j needs a value"},
      {{"save", "1", "--tags=false"}, "--tags takes no value"},
      {{"save", "1", ""}, "the folder is empty"},
  };
  for (const Case& entry : cases) {
    EXPECT_EQ(ParseCommandLine(entry.arguments).error, entry.error)
        << ::testing::PrintToString(entry.arguments);
  }
}

// A help flag is honoured wherever it stands, even inside the cluster "-qh". It also suppresses
// the checks that would otherwise fail: "list --help" has no id but gives no "list needs a
// playlist id" error.
TEST(CommandLineTest, HelpAndVersionNeedNoCommand) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"list", "--help"}, {"-qh"}}) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    EXPECT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.commandLine.help) << ::testing::PrintToString(arguments);
  }
  const ParsedCommandLine version = ParseCommandLine({"--version"});
  EXPECT_EQ(version.error, "");
  EXPECT_TRUE(version.commandLine.version);
}

}  // namespace
}  // namespace velbrook::test
