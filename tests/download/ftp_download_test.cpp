/*
 * Tests FileDownloader::DownloadFtp against local FTP servers that live for the whole program.
 * Each accessor starts a server with different options: plain, without REST, cutting the data
 * connection after some bytes, or cutting it at once. The fixture's Download helper records every
 * progress call in calls_ and checks right after each download that nothing is left open.
 * LogInLines picks the log-in commands out of the server's command log. SetUp clears only the
 * plain server's command log, so command checks must use that server. The tests cover the default
 * and given log-ins, failures before the output file, remote seeks, resuming, broken data
 * connections, byte limits, failed writes, Stop and empty files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/local_file.h"
#include "download/file_downloader.h"
#include "tests/download/download_test_fixture.h"
#include "tests/download/file_size_limit.h"
#include "tests/support/encoding.h"
#include "tests/support/ftp_server.h"
#include "web/internet.h"

namespace velbrook {
namespace {

namespace ts = test_support;
using ts::FtpServer;
using ts::FtpServerOptions;

// Upper bound on the bytes between two progress calls, as in the HTTP tests.
constexpr std::size_t kReadBufferBytes = 10240;

using ts::ProgressCall;

// The servers live for the whole program; each starts at its first use.
FtpServer& PlainServer() {
  // A function-local static, so the server is started on the first call and kept, with its files
  // and command log, across all tests.
  static FtpServer server;
  return server;
}
FtpServer& NoRestartServer() {
  // A server that does not support the restart command, so any download with a start fails at the
  // remote seek.
  static FtpServer server(FtpServerOptions{.restartCommand = false});
  return server;
}
// The cutting server breaks each data connection after this many bytes. The test file is four
// times this size, so the break falls in the middle.
constexpr std::size_t kCutAfterBytes = 150'000;
FtpServer& CuttingServer() {
  static FtpServer server(FtpServerOptions{.cutDownloadsAfter = kCutAfterBytes});
  return server;
}

FtpServer& CutAtOnceServer() {
  // Breaks the data connection before the first byte is sent.
  static FtpServer server(FtpServerOptions{.cutDownloadsAfter = 0});
  return server;
}

class FtpDownloadTest : public ts::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    // A server that cannot start is a broken set-up, never a reason to skip.
    ASSERT_TRUE(Server().Started()) << Server().Error();
    // Clears the command log so that this test's command checks see only its own commands. Only
    // the plain server is cleared.
    Server().ClearCommands();
  }

  // Always the plain server; tests that need another one call its accessor directly.
  static FtpServer& Server() { return PlainServer(); }

  // Downloads with a progress routine that records every call (and may act on the downloader).
  std::int32_t Download(FileDownloader& downloader, const std::string& url, const std::string& path,
                        std::optional<Text> user, std::optional<Text> password,
                        std::optional<std::int32_t> start = std::nullopt,
                        std::function<void()> onFirstCall = {}) {
    // Cleared on every call, because loop cases reuse the fixture and must see only their own
    // progress calls.
    calls_.clear();
    const std::int32_t result = downloader.DownloadFtp(
        url, path, std::move(user), std::move(password),
        [&](std::int32_t t, std::int32_t d, std::int32_t e, std::int32_t r) {
          calls_.push_back({t, d, e, r});
          // onFirstCall runs inside the first progress call, during the transfer; the Stop test
          // relies on this.
          if (calls_.size() == 1 && onFirstCall) onFirstCall();
        },
        start);
    // Checked right after each download, since a download must close what it opened before it
    // returns.
    ExpectNothingOpen();
    return result;
  }

  // The USER and PASS lines that the server received, in order.
  static std::vector<std::string> LogInLines(const FtpServer& server) {
    std::vector<std::string> lines;
    for (const std::string& command : server.Commands()) {
      // rfind from position 0 is a prefix test: only lines that start with "USER " or "PASS " are
      // kept.
      if (command.rfind("USER ", 0) == 0 || command.rfind("PASS ", 0) == 0) lines.push_back(command);
    }
    return lines;
  }

  std::vector<ProgressCall> calls_;
};

TEST_F(FtpDownloadTest, AMultiMebibyteFileArrivesByteExactWithTheDefaultLogIn) {
  constexpr std::size_t kFileBytes = 3 * 1024 * 1024 + 17;
  const std::string contents = ts::PatternBytes(kFileBytes, 7);
  ASSERT_TRUE(Server().PutFile("/pub/music/big.mp3", contents));
  FileDownloader downloader;
  const std::string url = Server().Url("/pub/music/big.mp3");
  const std::string path = Path("big.mp3");
  // The old contents show that a fresh download empties the target before writing.
  Write(path, "old contents that a fresh download empties first");

  ASSERT_EQ(Download(downloader, url, path, std::nullopt, std::nullopt), kDownloadOk);
  EXPECT_TRUE(Contents(path) == contents) << "the file differs from the remote file";
  EXPECT_EQ(downloader.Url(), url);

  std::int64_t done = 0;
  for (const ProgressCall& call : calls_) {
    EXPECT_EQ(call.total, static_cast<std::int32_t>(kFileBytes));
    EXPECT_GT(call.done, done) << "one call per non-empty chunk";
    EXPECT_LE(static_cast<std::size_t>(call.done - done), kReadBufferBytes);
    EXPECT_EQ(call.received, call.done);
    EXPECT_GT(call.elapsed, 0);
    done = call.done;
  }
  EXPECT_EQ(done, static_cast<std::int64_t>(kFileBytes));

  // However many log-ins happen, the lines alternate USER then PASS, and every pair uses the
  // default anonymous credentials.
  const std::vector<std::string> logIns = LogInLines(Server());
  ASSERT_FALSE(logIns.empty());
  for (std::size_t i = 0; i < logIns.size(); ++i) {
    EXPECT_EQ(logIns[i], i % 2 == 0 ? "USER Anonymous" : "PASS nobody@");
  }
}

// The server's own user and password are passed in and must appear unchanged in the log-in lines.
TEST_F(FtpDownloadTest, GivenCredentialsAreSentUnchanged) {
  ASSERT_TRUE(Server().PutFile("/named.mp3", "named"));
  const FtpServerOptions& options = Server().Options();
  FileDownloader downloader;
  const std::string path = Path("named.mp3");
  ASSERT_EQ(Download(downloader, Server().Url("/named.mp3"), path, options.user, options.password),
            kDownloadOk);
  EXPECT_EQ(Contents(path), "named");
  const std::vector<std::string> logIns = LogInLines(Server());
  ASSERT_FALSE(logIns.empty());
  EXPECT_EQ(logIns[0], "USER " + options.user);
  EXPECT_EQ(logIns[1], "PASS " + options.password);
}

// One failure case. serverContacted says whether any command may reach the plain server.
struct FailureCase {
  const char* name;
  std::string url;
  std::optional<Text> password;
  std::int32_t result;
  bool serverContacted;
  std::optional<Text> user = std::nullopt;  // the named user when a password is given and this is not
};

// Failures before the output file is opened leave the target path alone.
TEST_F(FtpDownloadTest, FailuresBeforeTheOutputFileLeaveTheTargetAlone) {
  ASSERT_TRUE(Server().PutFile("/pub/a.mp3", "abc"));
  // Built from the port so that the http, capital-scheme and user-info URLs all point at the same
  // running server.
  const std::string hostPort = "127.0.0.1:" + std::to_string(Server().Port());
  // Only the wrong password, the missing file and the directory reach the server. Every other case
  // must be refused before connecting, including user names, passwords or paths that carry line
  // breaks or zero bytes.
  const FailureCase cases[] = {
      {"a wrong password", Server().Url("/pub/a.mp3"), "wrong", kDownloadOpenUrlFailed, true},
      {"a missing remote file", Server().Url("/pub/missing.mp3"), std::nullopt, kDownloadOutputFailed, true},
      {"a directory", Server().Url("/pub/"), std::nullopt, kDownloadOutputFailed, true},
      {"an http URL", "http://" + hostPort + "/pub/a.mp3", std::nullopt, kDownloadOpenUrlFailed, false},
      {"the scheme in capitals", "FTP://" + hostPort + "/pub/a.mp3", std::nullopt, kDownloadOpenUrlFailed,
       false},
      {"no server", "ftp:///pub/a.mp3", std::nullopt, kDownloadOpenUrlFailed, false},
      // The server before the "@" would otherwise get the log-in.
      {"user info before another host", "ftp://" + hostPort + "@ftp.example/pub/a.mp3", std::nullopt,
       kDownloadOpenUrlFailed, false},
      {"user info before this host", "ftp://" + hostPort + "@" + hostPort + "/pub/a.mp3", std::nullopt,
       kDownloadOpenUrlFailed, false},
      // Line breaks and zero bytes would end a command line and send the rest as a command.
      {"a user name that carries a command", Server().Url("/pub/a.mp3"), "x@", kDownloadOpenUrlFailed, false,
       "anonymous\r\nDELE a.mp3"},
      {"a password that carries commands", Server().Url("/pub/a.mp3"), "pw\r\nRNFR a.mp3\r\nRNTO b.mp3",
       kDownloadOpenUrlFailed, false, "anonymous"},
      {"a lone line feed in the user name", Server().Url("/pub/a.mp3"), "x@", kDownloadOpenUrlFailed, false,
       "anonymous\nDELE a.mp3"},
      {"a zero byte in the password", Server().Url("/pub/a.mp3"), Text("x\0y", 3), kDownloadOpenUrlFailed,
       false, "anonymous"},
      {"a path that carries a command", Server().Url("/pub/a.mp3\r\nDELE a.mp3"), std::nullopt,
       kDownloadOpenUrlFailed, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Server().ClearCommands();
    FileDownloader downloader;
    const std::string path = Path("target.mp3");
    std::optional<Text> user = c.user;
    // A case with a password but no user gets the server's real user, so that only the password is
    // wrong. For example, "a wrong password" logs in as options.user with "wrong".
    if (!user && c.password) user = Server().Options().user;
    EXPECT_EQ(Download(downloader, c.url, path, user, c.password), c.result);
    // No failure in the list creates the target.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(calls_.empty());
    // The URL is recorded even when the download fails.
    EXPECT_EQ(downloader.Url(), c.url);
    // An empty command log must match a case that never contacts the server.
    EXPECT_EQ(Server().Commands().empty(), !c.serverContacted);
  }
}

// An output file that cannot be opened gives kDownloadFtpOutputFailed, both for an empty path and
// for a missing folder. With start 2, the REST 2 command shows that the remote seek happens before
// the output file is tried.
TEST_F(FtpDownloadTest, AnUnopenableOutputFileGivesMinusSixAfterTheRemoteSeek) {
  ASSERT_TRUE(Server().PutFile("/six.mp3", "abcdef"));
  FileDownloader downloader;
  EXPECT_EQ(Download(downloader, Server().Url("/six.mp3"), "", std::nullopt, std::nullopt),
            kDownloadFtpOutputFailed);
  EXPECT_EQ(Download(downloader, Server().Url("/six.mp3"), Path("no/such/folder.mp3"), std::nullopt,
                     std::nullopt, 2),
            kDownloadFtpOutputFailed);
  bool restarted = false;
  // Scans the command log for the restart command that the start of 2 produced.
  for (const std::string& command : Server().Commands()) restarted = restarted || command == "REST 2";
  EXPECT_TRUE(restarted) << "the remote position moves before the output file is tested";
}

TEST_F(FtpDownloadTest, AResumedDownloadAppendsTheRestAndCountsFromTheStart) {
  constexpr std::int32_t kStart = 25'000;
  const std::string contents = ts::PatternBytes(60'000, 9);
  ASSERT_TRUE(Server().PutFile("/resume.mp3", contents));
  FileDownloader downloader;
  const std::string path = Path("resume.mp3");
  // The target already holds the first 25000 bytes, so appending the rest must give the whole
  // file.
  Write(path, contents.substr(0, kStart));

  ASSERT_EQ(Download(downloader, Server().Url("/resume.mp3"), path, std::nullopt, std::nullopt, kStart),
            kDownloadOk);
  EXPECT_TRUE(Contents(path) == contents);
  ASSERT_FALSE(calls_.empty());
  // With 60000 bytes and start 25000, total is 60000 throughout. Each received value is its done
  // minus 25000, so the last received is 35000.
  EXPECT_EQ(calls_.front().total, static_cast<std::int32_t>(contents.size())) << "the whole remote size";
  EXPECT_GT(calls_.front().done, kStart);
  EXPECT_EQ(calls_.front().received, calls_.front().done - kStart);
  EXPECT_EQ(calls_.back().done, static_cast<std::int32_t>(contents.size()));
  EXPECT_EQ(calls_.back().received, static_cast<std::int32_t>(contents.size()) - kStart);
  EXPECT_EQ(calls_.back().total, static_cast<std::int32_t>(contents.size()));
}

// A start equal to the remote size (5) succeeds without a transfer chunk: the file is unchanged
// and no progress call is made.
TEST_F(FtpDownloadTest, ResumingAtTheEndChangesNothing) {
  ASSERT_TRUE(Server().PutFile("/end.mp3", "whole"));
  FileDownloader downloader;
  const std::string path = Path("end.mp3");
  Write(path, "whole");
  EXPECT_EQ(Download(downloader, Server().Url("/end.mp3"), path, std::nullopt, std::nullopt, 5), kDownloadOk);
  EXPECT_EQ(Contents(path), "whole");
  EXPECT_TRUE(calls_.empty());
}

// One failing seek. restartRefused selects the server without REST.
struct SeekCase {
  const char* name;
  bool restartRefused;
  std::int32_t start;
};

// A remote seek that fails gives -5 with the local file unchanged and already closed: Stop afterwards
// has nothing to close.
TEST_F(FtpDownloadTest, AFailingRemoteSeekLeavesTheLocalFileUnchangedAndClosed) {
  // Against the 8-byte remote file, the start 9 lies beyond its end, -1 is negative, and 4 is
  // refused by a server without REST.
  const SeekCase cases[] = {
      {"a start beyond the remote size", false, 9},
      {"a negative start", false, -1},
      {"a restart that the server refuses", true, 4},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.name);
    FtpServer& server = c.restartRefused ? NoRestartServer() : Server();
    ASSERT_TRUE(server.Started()) << server.Error();
    // The file is put on whichever server the case uses, since the two servers do not share files.
    ASSERT_TRUE(server.PutFile("/seek.mp3", "12345678"));
    FileDownloader downloader;
    const std::string path = Path("seek.mp3");
    Write(path, "1234");
    EXPECT_EQ(Download(downloader, server.Url("/seek.mp3"), path, std::nullopt, std::nullopt, c.start),
              kDownloadSeekFailed);
    // Checked before Stop, so it is the download itself that closed the file.
    EXPECT_EQ(OpenFileCount(), files_) << "the output file is closed before -5";
    downloader.Stop();
    EXPECT_EQ(Contents(path), "1234");
    EXPECT_TRUE(calls_.empty());
  }
}

TEST_F(FtpDownloadTest, ADataConnectionThatBreaksGivesMinusFourWithWhatWasReadWrittenAndClosed) {
  FtpServer& server = CuttingServer();
  ASSERT_TRUE(server.Started()) << server.Error();
  // Four times the cut size, so the break falls inside the transfer.
  const std::string contents = ts::PatternBytes(4 * kCutAfterBytes, 3);
  ASSERT_TRUE(server.PutFile("/cut.mp3", contents));
  FileDownloader downloader;
  const std::string path = Path("cut.mp3");

  EXPECT_EQ(Download(downloader, server.Url("/cut.mp3"), path, std::nullopt, std::nullopt),
            kDownloadReadFailed);
  EXPECT_EQ(OpenFileCount(), files_) << "the output file is closed after -4";
  // How much of what the server sent is read before the break shows depends on whether the data or
  // the 426 reply is seen first; whatever was read is written unchanged and counted.
  const std::string written = Contents(path);
  // Nothing beyond the cut can arrive, so at most kCutAfterBytes are written.
  EXPECT_LE(written.size(), kCutAfterBytes);
  EXPECT_TRUE(written == contents.substr(0, written.size())) << "what was read is written unchanged";
  // With no progress call, nothing counts as read, and the file must then be empty.
  const std::int32_t counted = calls_.empty() ? 0 : calls_.back().done;
  EXPECT_EQ(counted, static_cast<std::int32_t>(written.size()));
  // Every total is the whole remote size, not the amount that arrived.
  for (const ProgressCall& call : calls_) EXPECT_EQ(call.total, static_cast<std::int32_t>(contents.size()));
}

struct UntouchedCase {
  const char* name;
  // A pointer to one of the server accessors, so that each case starts only the server it needs.
  FtpServer& (*server)();
  std::optional<std::int32_t> start;
  std::optional<std::string> before;  // nullopt: no file
  std::int32_t result;
};

// The target is opened at the first byte, so a transfer that fails before it neither empties nor
// creates it.
TEST_F(FtpDownloadTest, ATransferThatFailsBeforeItsFirstByteLeavesTheTargetAsItWas) {
  const UntouchedCase cases[] = {
      {"a data connection that breaks at once", CutAtOnceServer, std::nullopt, "a good file",
       kDownloadReadFailed},
      {"a refused restart", NoRestartServer, 4, std::nullopt, kDownloadSeekFailed},
      {"a start beyond the remote size", PlainServer, 9, std::nullopt, kDownloadSeekFailed},
  };
  for (const UntouchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    FtpServer& server = c.server();
    ASSERT_TRUE(server.Started()) << server.Error();
    ASSERT_TRUE(server.PutFile("/untouched.mp3", "12345678"));
    const std::string path = Path("untouched.mp3");
    std::filesystem::remove(path);
    if (c.before) Write(path, *c.before);
    FileDownloader downloader;
    EXPECT_EQ(Download(downloader, server.Url("/untouched.mp3"), path, std::nullopt, std::nullopt, c.start),
              c.result);
    // The target exists afterwards exactly when it existed before.
    ASSERT_EQ(std::filesystem::exists(path), c.before.has_value());
    if (c.before) {
      EXPECT_EQ(Contents(path), *c.before);
    }
    // OutputFile stays 0, which shows that no output file was opened.
    EXPECT_EQ(downloader.OutputFile(), 0) << "no file was opened";
  }
}

// The byte limit compares against the whole remote size. With a limit of 119999 and start 100000,
// only 20000 bytes remain, yet the download still gives kDownloadTooLarge.
TEST_F(FtpDownloadTest, TheByteLimitAndAFailedWriteEndTheDownload) {
  constexpr std::uint64_t kFileBytes = 120'000;
  const std::string contents = ts::PatternBytes(kFileBytes, 5);
  ASSERT_TRUE(Server().PutFile("/limited.mp3", contents));
  struct Case {
    const char* name;
    std::optional<std::uint64_t> limit;
    std::optional<std::int32_t> start;
    bool diskFull;
    std::int32_t result;
  };
  const std::vector<Case> cases = {
      {"a file of exactly the limit", kFileBytes, std::nullopt, false, kDownloadOk},
      {"a file beyond the limit", kFileBytes - 1, std::nullopt, false, kDownloadTooLarge},
      {"a resumed file beyond the limit", kFileBytes - 1, 100'000, false, kDownloadTooLarge},
      {"a failed write", std::nullopt, std::nullopt, true, kDownloadWriteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path("limited.mp3");
    // Every case starts with "old" in the target. For the too-large cases it must stay, showing
    // that the size was checked before the target was touched.
    Write(path, "old");
    FileDownloader downloader;
    // nullopt sets no limit, for the failed-write case.
    downloader.SetByteLimit(c.limit);
    std::optional<ts::FileSizeLimit> full;  // the first write fails, as on a full disk
    // A limit of zero bytes makes the first write fail, as on a full disk.
    if (c.diskFull) full.emplace(0);
    EXPECT_EQ(Download(downloader, Server().Url("/limited.mp3"), path, std::nullopt, std::nullopt, c.start),
              c.result);
    // Restores the file size limit and the signal handling right after the download, so that the
    // reads below and later writes run unlimited.
    full.reset();
    if (c.result == kDownloadOk) {
      EXPECT_TRUE(Contents(path) == contents);
    }
    if (c.result == kDownloadTooLarge) {
      EXPECT_EQ(Contents(path), "old") << "the size was known before the target was touched";
      EXPECT_TRUE(calls_.empty());
    }
  }
}

TEST_F(FtpDownloadTest, StopFromTheProgressRoutineKeepsReadingAndCountingWithoutWriting) {
  const std::string contents = ts::PatternBytes(200'000, 4);
  ASSERT_TRUE(Server().PutFile("/stop.mp3", contents));
  FileDownloader downloader;
  const std::string path = Path("stop.mp3");
  ASSERT_EQ(Download(downloader, Server().Url("/stop.mp3"), path, std::nullopt, std::nullopt, std::nullopt,
                     [&] { downloader.Stop(); }),
            kDownloadOk);
  // At least two calls, so that some counting happened after the stop.
  ASSERT_GE(calls_.size(), 2u);
  // Only the bytes counted by the first call, the chunk written before Stop, reach the file.
  EXPECT_TRUE(Contents(path) == contents.substr(0, static_cast<std::size_t>(calls_.front().done)))
      << "only the chunk before the stop is written";
  EXPECT_EQ(calls_.back().done, static_cast<std::int32_t>(contents.size())) << "the rest is still counted";
}

// An empty remote file still empties the existing target, and with no chunk there is no progress
// call.
TEST_F(FtpDownloadTest, AnEmptyRemoteFileGivesAnEmptyFileAndNoProgressCall) {
  ASSERT_TRUE(Server().PutFile("/empty.mp3", ""));
  FileDownloader downloader;
  const std::string path = Path("empty.mp3");
  Write(path, "old");
  EXPECT_EQ(Download(downloader, Server().Url("/empty.mp3"), path, std::nullopt, std::nullopt), kDownloadOk);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Contents(path), "");
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace velbrook
