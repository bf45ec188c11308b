#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "base/local_file.h"
#include "tests/support/progress_call.h"
#include "tests/support/test_files.h"
#include "web/internet.h"

namespace velbrook::test_support {

// What every download test needs: a folder of its own, removed with all in it afterwards, and the
// check that the test closed every Internet handle and every output file it opened. A fixture
// that overrides SetUp or TearDown calls these first and last respectively.
//
// A download must close what it opened before it returns, not when its downloader goes, so the
// download helpers check with ExpectNothingOpen right after each download.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::make_unique<TemporaryFolder>("velbrook-download");
    ASSERT_TRUE(folder_->Ok());
    directory_ = folder_->path();
    handles_ = inet::OpenHandleCount();
    files_ = OpenFileCount();
  }

  void TearDown() override {
    ExpectNothingOpen();
    folder_.reset();
  }

  void ExpectNothingOpen() const {
    EXPECT_EQ(inet::OpenHandleCount(), handles_) << "every Internet handle is closed";
    EXPECT_EQ(OpenFileCount(), files_) << "every output file is closed";
  }

  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // The file's bytes; empty when there is no file.
  static std::string Contents(const std::string& path) { return ReadWholeFile(path).value_or(""); }

  static void Write(const std::string& path, const std::string& contents) {
    ASSERT_TRUE(WriteWholeFile(path, contents)) << path;
  }

  std::unique_ptr<TemporaryFolder> folder_;
  std::string directory_;
  std::size_t handles_ = 0;
  std::size_t files_ = 0;
};

}  // namespace velbrook::test_support
