#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/code_page.h"
#include "commands/fetch_song_list.h"
#include "commands/program_state.h"
#include "commands/run_downloads.h"
#include "tests/commands/fake_window.h"
#include "tests/support/fixture_services.h"

namespace velbrook::test {

inline std::string Utf8(const Text& text) { return TextToUtf8(text); }

// The commands over a fake window, against the fixture services, with a fresh folder for the
// downloads that the folder browser gives.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(services.Started());
    ASSERT_TRUE(scratch.isValid());
    ASSERT_TRUE(QDir(scratch.path()).mkdir(QStringLiteral("下载")));
    window.folderToChoose = FolderText();
  }

  // Puts the identifier into 编辑框1 and runs the fetch, as 按钮1 does.
  FetchResult Fetch(const std::string& playlistId) {
    window.SetCaption(Control::编辑框1, playlistId);
    return FetchSongList(window, services.PlaylistHost());
  }
  // The start command, as 按钮2 runs it.
  void Start() { (void)RunDownloads(window, state, services.ResolverHost()); }

  std::string Shown(Control control) const { return Utf8(window.Caption(control)); }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (int i = 0; i < window.ListCount(); ++i) lines.push_back(Utf8(window.ListItemText(i)));
    return lines;
  }
  std::vector<std::int64_t> Values() const {
    std::vector<std::int64_t> values;
    for (int i = 0; i < window.ListCount(); ++i) values.push_back(window.ListItemValue(i));
    return values;
  }

  // The download folder: a folder of its own inside the scratch folder, so that a file written
  // beside it shows.
  QString FolderPath() const { return scratch.filePath(QStringLiteral("下载")); }
  Text FolderText() const { return Utf8ToText(FolderPath().toStdString()); }
  QString SongPath(const char* utf8Name) const { return FolderPath() + "/" + QString::fromUtf8(utf8Name); }

  // The names in the download folder and in the scratch folder around it.
  QStringList FolderEntries() const { return Entries(FolderPath()); }
  QStringList ScratchEntries() const { return Entries(scratch.path()); }
  static QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const Text& message : window.messages) messages.push_back(Utf8(message));
    return messages;
  }

  FixtureServices services;
  QTemporaryDir scratch;
  ProgramState state;
  FakeWindow window;
};

}  // namespace velbrook::test
