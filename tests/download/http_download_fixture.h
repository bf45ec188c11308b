#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/file_downloader.h"
#include "tests/download/download_test_fixture.h"
#include "tests/support/test_server.h"
#include "web/internet.h"

namespace velbrook::test_support {

// The HTTP server of the download tests; it lives for the whole program and starts at its first use.
inline TestServer& DownloadServer() {
  static TestServer server;
  return server;
}

// Download tests against DownloadServer(), with a helper that records every progress call and checks
// that the download closed all it opened.
class HttpDownloadTest : public DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    ASSERT_TRUE(Server().Started());
    Server().ClearRequests();
  }
  void TearDown() override {
    DownloadTest::TearDown();
    inet::SetTimeoutsForTesting({});
  }

  static TestServer& Server() { return DownloadServer(); }

  std::int32_t Download(FileDownloader& downloader, const std::string& url, const std::string& path,
                        std::optional<std::int32_t> start = std::nullopt) {
    calls_.clear();
    const std::int32_t result = downloader.DownloadHttp(
        url, path,
        [this](std::int32_t t, std::int32_t d, std::int32_t e, std::int32_t r) {
          calls_.push_back({t, d, e, r});
        },
        start);
    ExpectNothingOpen();
    return result;
  }

  std::vector<ProgressCall> calls_;
};

}  // namespace velbrook::test_support
