#include "base/local_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "base/code_page.h"
#include "tests/support/test_files.h"

namespace velbrook {
namespace {

class LocalFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Ok()); }

  // The file's bytes, or a marker that no expected value equals when there is no file.
  static std::string Read(const std::string& path) {
    return test_support::ReadWholeFile(path).value_or("(missing)");
  }

  test_support::TemporaryFolder folder_{"velbrook-files"};
  const std::string dir_ = folder_.path();
};

TEST_F(LocalFileTest, CreateTruncatesAndOpenKeepsContents) {
  std::string path = dir_ + "/a.bin";
  FileHandle f = CreateOrTruncateFile(path);
  ASSERT_NE(f, 0);
  EXPECT_TRUE(WriteFile(f, "hello\r\n", 7));
  CloseFile(f);
  EXPECT_EQ(Read(path), "hello\r\n");

  FileHandle g = OpenOrCreateFile(path);
  ASSERT_NE(g, 0);
  SeekFileToEnd(g);
  EXPECT_TRUE(WriteFile(g, "!", 1));
  CloseFile(g);
  EXPECT_EQ(Read(path), "hello\r\n!");

  FileHandle h = OpenOrCreateFile(path);  // write position at the start
  EXPECT_TRUE(WriteFile(h, "J", 1));
  CloseFile(h);
  EXPECT_EQ(Read(path), "Jello\r\n!");

  CloseFile(CreateOrTruncateFile(path));
  EXPECT_EQ(Read(path), "");
}

TEST_F(LocalFileTest, AFileThatIsALinkIsNotOpened) {
  const std::string outside = dir_ + "/outside";
  CloseFile(CreateOrTruncateFile(outside));
  FileHandle o = OpenOrCreateFile(outside);
  ASSERT_TRUE(WriteFile(o, "keep", 4));
  CloseFile(o);
  const std::string link = dir_ + "/link";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/nowhere").c_str(), (dir_ + "/dangling").c_str()), 0);
  EXPECT_EQ(CreateOrTruncateFile(link), 0);
  EXPECT_EQ(OpenOrCreateFile(link), 0);
  EXPECT_EQ(CreateOrTruncateFile(dir_ + "/dangling"), 0);
  EXPECT_EQ(Read(outside), "keep");
  EXPECT_FALSE(PathExists(dir_ + "/nowhere"));

  // A link among the folders on the way is followed as usual.
  ASSERT_EQ(::symlink(dir_.c_str(), (dir_ + "/here").c_str()), 0);
  FileHandle inside = CreateOrTruncateFile(dir_ + "/here/inside");
  EXPECT_NE(inside, 0);
  CloseFile(inside);
}

// Opening a FIFO for writing waits for a reader that may never come, and a device is no file to keep
// a download in: both are refused at once.
TEST_F(LocalFileTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    std::function<FileHandle(const Text&)> open;
  };
  const Case cases[] = {
      {"a FIFO, created or truncated", fifo, CreateOrTruncateFile},
      {"a FIFO, opened or created", fifo, OpenOrCreateFile},
      {"a device", "/dev/null", CreateOrTruncateFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::future<FileHandle> opened = std::async(std::launch::async, c.open, c.path);
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits";
      // A reader lets the waiting open through, so that the test still ends.
      const int reader = ::open(c.path.c_str(), O_RDONLY | O_NONBLOCK);
      CloseFile(opened.get());
      if (reader >= 0) ::close(reader);
      continue;
    }
    const FileHandle handle = opened.get();
    EXPECT_EQ(handle, 0);
    CloseFile(handle);
  }
}

TEST_F(LocalFileTest, ZeroAndClosedHandlesDoNothing) {
  EXPECT_EQ(CreateOrTruncateFile(""), 0);
  EXPECT_EQ(CreateOrTruncateFile(dir_ + "/missing/dir/x"), 0);
  EXPECT_FALSE(WriteFile(0, "x", 1));
  SeekFileToEnd(0);
  CloseFile(0);

  std::size_t before = OpenFileCount();
  FileHandle f = CreateOrTruncateFile(dir_ + "/b");
  CloseFile(f);
  EXPECT_FALSE(WriteFile(f, "x", 1));
  CloseFile(f);
  // A stale handle must not reach the file opened after it, even if the system reuses descriptors.
  FileHandle g = CreateOrTruncateFile(dir_ + "/c");
  EXPECT_NE(g, f);
  CloseFile(f);
  EXPECT_TRUE(WriteFile(g, "ok", 2));
  CloseFile(g);
  EXPECT_EQ(Read(dir_ + "/c"), "ok");
  EXPECT_EQ(OpenFileCount(), before);
}

TEST_F(LocalFileTest, ExistsAndNonAsciiPaths) {
  Text name = Utf8ToText("\xE6\xAD\x8C\xF0\x9F\x98\x80.mp3");  // 歌 and an emoji
  Text path = dir_ + "/" + name;
  EXPECT_FALSE(PathExists(path));
  CloseFile(CreateOrTruncateFile(path));
  EXPECT_TRUE(PathExists(path));
  struct stat info {};
  EXPECT_EQ(::stat((dir_ + "/" + TextToUtf8(name)).c_str(), &info), 0);  // stored under its UTF-8 name
  EXPECT_TRUE(PathExists(dir_));
  EXPECT_FALSE(PathExists(dir_ + "/*"));
  EXPECT_FALSE(PathExists(""));
}

}  // namespace
}  // namespace velbrook
