// Downloads from servers whose certificates must not be trusted, and from URLs and redirects of
// schemes that a download of that kind does not speak.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/local_file.h"
#include "download/file_downloader.h"
#include "tests/download/download_test_fixture.h"
#include "tests/support/test_server.h"
#include "web/internet.h"

namespace velbrook {
namespace {

namespace ts = test_support;
using ts::TestServer;
using ts::TlsIdentity;
using ts::TlsOptions;

// Body that the HTTPS servers send. `sizeof kSong - 1` is its byte count without the terminating
// zero, and the control case checks the file against that count.
constexpr char kSong[] = "ID3 song bytes";

// SetUp points the Internet layer at the shared test certificates and shortens its timeouts.
// TearDown undoes both before the base TearDown runs its open-handle checks, so later tests run
// with the default settings.
class DownloadTrustTest : public ts::DownloadTest {
 protected:
  void SetUp() override {
    DownloadTest::SetUp();
    ASSERT_TRUE(ts::TestCertificates::Shared()->Ok());
    // Adds the shared test authority's certificate file, so that a server with the trusted
    // identity can pass verification.
    inet::SetExtraCaFileForTesting(ts::TestCertificates::Shared()->CaPemPath());
    // Keeps each failing handshake within a few seconds instead of the default timeouts.
    inet::SetTimeoutsForTesting({.connectMs = 3000, .stallMs = 3000});
  }
  void TearDown() override {
    inet::SetExtraCaFileForTesting("");
    inet::SetTimeoutsForTesting({});
    DownloadTest::TearDown();
  }
};

// Each certificate identity is tried twice: once directly, and once through a redirect from a
// plain HTTP server. Only the trusted identity may download.
TEST_F(DownloadTrustTest, AnUntrustedCertificateFailsTheOpenAndCreatesNoFile) {
  struct Case {
    TlsIdentity identity;
    std::int32_t result;
  };
  // The kTrusted case is the control: it shows that the server and the redirect work, so a failure
  // in the other cases comes from the certificate alone.
  const std::vector<Case> cases = {
      {TlsIdentity::kTrusted, kDownloadOk},
      {TlsIdentity::kOtherHost, kDownloadOpenUrlFailed},
      {TlsIdentity::kExpired, kDownloadOpenUrlFailed},
      {TlsIdentity::kUnknownCa, kDownloadOpenUrlFailed},
  };
  // A plain server without TLS; it only hosts the redirect to the HTTPS server of each case.
  TestServer plain;
  ASSERT_TRUE(plain.Started());
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.identity));
    // Each case starts a new server with its own identity, so the request count below belongs to
    // this case only.
    TestServer server(TlsOptions(c.identity));
    ASSERT_TRUE(server.Started());
    server.Serve("/a.mp3", ts::OkResponse(kSong));
    // Serving /hop.mp3 again on every pass points the redirect at this case's server.
    plain.Serve("/hop.mp3", ts::Redirect(server.Url("/a.mp3")));
    FileDownloader downloader;
    const std::string direct = Path("direct.mp3");
    const std::string redirected = Path("redirected.mp3");
    EXPECT_EQ(downloader.DownloadHttp(server.Url("/a.mp3"), direct), c.result);
    EXPECT_EQ(downloader.DownloadHttp(plain.Url("/hop.mp3"), redirected), c.result) << "after a redirect";
    // Checked after both downloads, so neither a failed handshake nor a failed redirect leaves a
    // handle or a file open.
    ExpectNothingOpen();
    if (c.result == kDownloadOk) {
      // The files are removed after the control case, so the exists checks of the following cases
      // see only what those cases created.
      EXPECT_EQ(std::filesystem::file_size(direct), sizeof kSong - 1) << "the control case";
      std::filesystem::remove(direct);
      std::filesystem::remove(redirected);
      continue;
    }
    EXPECT_FALSE(std::filesystem::exists(direct));
    EXPECT_FALSE(std::filesystem::exists(redirected));
    // Zero requests cover both attempts: the redirected download also stopped at the handshake,
    // before any HTTP request was sent.
    EXPECT_EQ(server.RequestCount(), 0u) << "no request reaches a server that failed the handshake";
  }
}

// HTTP downloads speak HTTP and HTTPS only, FTP downloads FTP only: any other scheme, given or
// reached through a redirect, fails before any connection is made, and no file is created.
TEST_F(DownloadTrustTest, EachDownloadSpeaksOnlyItsOwnSchemes) {
  TestServer origin;
  TestServer target;  // listens where the other schemes point, and counts who connects
  ASSERT_TRUE(origin.Started());
  ASSERT_TRUE(target.Started());
  // The fallback answers every path with the song, so a download that did get through would
  // succeed. The final ConnectionCount check is what proves that none got through.
  target.SetFallback([](const ts::RecordedRequest&) { return ts::OkResponse(kSong); });
  // Every non-HTTP URL below points at the target's host and port, so any connection that a scheme
  // made would be counted there.
  const std::string at = target.HostPort();
  // The list includes "FTP" in capitals. It also includes file and data URLs, which need no host
  // at all.
  const std::vector<std::string> notHttp = {
      "ftp://" + at + "/a.mp3", "FTP://" + at + "/a.mp3", "gopher://" + at + "/a", "dict://" + at + "/d:a",
      "telnet://" + at,         "ldap://" + at + "/",     "smb://" + at + "/a",    "scp://" + at + "/a",
      "tftp://" + at + "/a",    "file:///etc/hostname",   "data:audio/mpeg,ID3",
  };
  FileDownloader downloader;
  for (const std::string& url : notHttp) {
    SCOPED_TRACE(url);
    // The redirect is served again for each URL, so the second download follows the same scheme as
    // the first.
    origin.Serve("/hop.mp3", ts::Redirect(url));
    EXPECT_EQ(downloader.DownloadHttp(url, Path("given.mp3")), kDownloadOpenUrlFailed);
    EXPECT_EQ(downloader.DownloadHttp(origin.Url("/hop.mp3"), Path("redirected.mp3")),
              kDownloadOpenUrlFailed);
    ExpectNothingOpen();
    EXPECT_FALSE(std::filesystem::exists(Path("given.mp3")));
    EXPECT_FALSE(std::filesystem::exists(Path("redirected.mp3")));
  }
  // The first entry is the target's own http URL: the FTP download must refuse even HTTP, the
  // scheme that the HTTP download accepts.
  const std::vector<std::string> notFtp = {
      target.Url("/a.mp3"),
      "https://" + at + "/a.mp3",
      "file:///etc/hostname",
      "gopher://" + at + "/a.mp3",
  };
  for (const std::string& url : notFtp) {
    SCOPED_TRACE(url);
    // Only failure is required here, not one particular result code.
    EXPECT_NE(downloader.DownloadFtp(url, Path("ftp.mp3")), kDownloadOk);
    ExpectNothingOpen();
    EXPECT_FALSE(std::filesystem::exists(Path("ftp.mp3")));
  }
  // This check covers both loops: no HTTP scheme, no FTP scheme and no redirect ever connected to
  // the target.
  EXPECT_EQ(target.ConnectionCount(), 0u) << "no other scheme ever reached the target";
}

}  // namespace
}  // namespace velbrook
