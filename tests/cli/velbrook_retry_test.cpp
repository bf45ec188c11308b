// `velbrook save --retries`: which failures are tried again, after how long, and how it is told.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/cli_fixture.h"
#include "tests/support/playlist_page.h"
#include "tests/support/response_builders.h"

namespace velbrook::test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using test_support::RecordedRequest;
using test_support::Response;

constexpr char kPlaylistId[] = "77";

std::string SongBytes(std::int64_t id) { return std::string(20000 + static_cast<std::size_t>(id), 'a' + id); }

// The song gzip-encoded, of which the server sends half and then closes the connection, announcing no
// length: only the stream itself can tell that it stopped early.
Response CutGzipSong(const std::string& song) {
  const std::string encoded = test_support::GzipEncoded(song).body;
  Response response = test_support::CloseDelimited(encoded.substr(0, encoded.size() / 2));
  response.headers = {{"Content-Type", "audio/mpeg"}, {"Content-Encoding", "gzip"}};
  return response;
}

// A resolver's answer sent chunked whose connection closes after half of it, without the last chunk.
Response BrokenChunkedAnswer() {
  Response response = test_support::Chunked(
      R"({"url":"http://127.0.0.1:1/never-asked.mp3","pad":")" + std::string(4000, 'p') + "\"}", 1000);
  response.cutAfterBodyBytes = response.body.size() / 2;
  return response;
}

Response WithRetryAfter(Response response, const std::string& value) {
  response.headers.push_back({"Retry-After", value});
  return response;
}

// Answers with `first` to the first request and with `then` to every later one, noting when each came.
class Scripted {
 public:
  Scripted(Response first, Response then) : first_(std::move(first)), then_(std::move(then)) {}

  Response Answer() {
    const std::lock_guard lock(mutex_);
    times_.push_back(Clock::now());
    return times_.size() == 1 ? first_ : then_;
  }
  std::vector<Clock::time_point> Times() const {
    const std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  mutable std::mutex mutex_;
  Response first_;
  Response then_;
  std::vector<Clock::time_point> times_;
};

// One song per case: its first answer, on the resolver's side or the media host's, and what follows.
struct Case {
  std::string title;
  bool resolverSide;
  Response first;
  milliseconds leastWait;          // before the second try, when the song may pass
  const char* reasonWithoutRetry;  // null: the failure passes and the song is saved on its second try
};

class RetryTest : public CliTest {
 protected:
  // Serves the cases fresh: a playlist of one song per case, ids 1, 2, ...
  std::vector<std::shared_ptr<Scripted>> Serve(const std::vector<Case>& cases) {
    std::vector<FixtureSong> songs;
    std::vector<std::shared_ptr<Scripted>> scripts;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const auto id = static_cast<std::int64_t>(i + 1);
      songs.push_back(FixtureSong::Of(id, cases[i].title, {"A"}));
      const Response healthy =
          cases[i].resolverSide
              ? test_support::JsonResponse(std::string("{\"url\":") + JsonString(services.MediaUrl(id)) + "}")
              : test_support::OkResponse(SongBytes(id), "audio/mpeg");
      auto script = std::make_shared<Scripted>(cases[i].first, healthy);
      scripts.push_back(script);
      if (cases[i].resolverSide) {
        services.ServeSong(id, test_support::OkResponse(SongBytes(id), "audio/mpeg"));
      } else {
        services.media.Handle(std::string("/songs/") + std::to_string(id) + ".mp3",
                              [script](const RecordedRequest&) { return script->Answer(); });
      }
    }
    services.resolver.HandlePrefix("/music/api.php", [this, scripts, cases](const RecordedRequest& request) {
      const std::size_t index = std::stoul(request.QueryParam("id").value_or("1")) - 1;
      if (cases.at(index).resolverSide) return scripts.at(index)->Answer();
      return test_support::JsonResponse(std::string("{\"url\":") +
                                        JsonString(services.MediaUrl(static_cast<int>(index) + 1)) + "}");
    });
    services.ServePlaylist(kPlaylistId, PlaylistPage(songs));
    return scripts;
  }
};

TEST_F(RetryTest, FailuresThatMayPassAreTriedAgainAfterTheWaitAndOthersNever) {
  const std::string song = SongBytes(1);
  const std::vector<Case> cases = {
      {"reset", false, test_support::CutMidBody(song, 1000, test_support::CutMode::kReset), milliseconds(900),
       "the body was shorter than announced"},
      {"busy resolver", true, WithRetryAfter(test_support::TextResponse(503, "busy"), "1"),
       milliseconds(1000), "the resolver answered HTTP 503"},
      {"busy media", false, WithRetryAfter(test_support::TextResponse(429, "slow down"), "2"),
       milliseconds(2000), "the media server answered HTTP 429"},
      {"gone", false, test_support::NotFoundHtml(), {}, nullptr},
      {"no address", true, test_support::JsonResponse(R"({"url":""})"), {}, nullptr},
      {"captive", false, test_support::HtmlResponse("<html>Log in first</html>"), {}, nullptr},
      {"too long a wait",
       false,
       WithRetryAfter(test_support::TextResponse(503, "later"), "121"),
       {},
       nullptr},
      // Past the size bound of a resolver's answer, announced or not.
      {"huge answer",
       true,
       test_support::JsonResponse(std::string(2 << 20, ' ') + R"({"url":""})"),
       {},
       nullptr},
      {"huge chunked answer",
       true,
       test_support::Chunked(std::string(3 << 20, ' ') + "{}", 16384),
       {},
       nullptr},
      // A gzip stream that stops half-way, in a body that ends with the server's close.
      {"cut gzip", false, CutGzipSong(SongBytes(11)), milliseconds(900), "the connection failed or broke"},
      // A chunked answer that breaks off is a broken connection, as one with a length is.
      {"broken chunked answer", true, BrokenChunkedAnswer(), milliseconds(900),
       "the connection failed or broke"},
  };
  const char* const kLasting[] = {nullptr,
                                  nullptr,
                                  nullptr,
                                  "the media server answered HTTP 404",
                                  "no media address from the resolver",
                                  "the media server sent a web page, not a song",
                                  "the media server answered HTTP 503",
                                  "the resolver's answer was too large",
                                  "the resolver's answer was too large",
                                  nullptr,
                                  nullptr};

  std::vector<std::shared_ptr<Scripted>> scripts = Serve(cases);
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string()});
  EXPECT_EQ(run.exitCode, 2) << Describe(run);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string line = "A - " + cases[i].title;
    const std::vector<Clock::time_point> times = scripts[i]->Times();
    if (kLasting[i] == nullptr) {
      EXPECT_NE(run.errors.find("saved: " + line + " (after 2 tries)\n"), std::string::npos) << Describe(run);
      EXPECT_EQ(ReadWhole(Songs() / (line + ".mp3")), SongBytes(static_cast<std::int64_t>(i + 1))) << line;
      ASSERT_EQ(times.size(), 2u) << line;
      EXPECT_GE(times[1] - times[0], cases[i].leastWait) << line;
    } else {
      EXPECT_NE(run.errors.find("failed: " + line + " (" + kLasting[i] + ")\n"), std::string::npos)
          << Describe(run);
      EXPECT_EQ(times.size(), 1u) << line << " is asked for once";
    }
  }
  EXPECT_EQ(services.media.Requests().size(), 3u + 2u + 3u + 2u + 1u)
      << "no media request for the songs without an address";

  // Without retries the passing faults fail the songs on their first try; the option wins over the
  // settings file.
  std::filesystem::remove_all(Songs());
  std::filesystem::create_directories(Songs());
  scripts = Serve(cases);
  WriteSettings("retries = 5\n");
  const ProgramRun once = Run({"save", kPlaylistId, Songs().string(), "--retries", "0"});
  EXPECT_EQ(once.exitCode, 2) << Describe(once);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const char* reason = kLasting[i] != nullptr ? kLasting[i] : cases[i].reasonWithoutRetry;
    EXPECT_NE(once.errors.find("failed: A - " + cases[i].title + " (" + reason + ")\n"), std::string::npos)
        << Describe(once);
    EXPECT_EQ(scripts[i]->Times().size(), 1u) << cases[i].title;
  }
  EXPECT_TRUE(SongFolderEntries().empty());
}

TEST_F(RetryTest, CtrlCCutsAWaitBeforeARetryShort) {
  const std::vector<Case> cases = {
      {"patient", true, WithRetryAfter(test_support::TextResponse(503, "busy"), "100"), {}, nullptr}};
  const std::vector<std::shared_ptr<Scripted>> scripts = Serve(cases);
  RunOptions options;
  options.interruptWhen = [&scripts](const std::string&) { return !scripts[0]->Times().empty(); };
  const ProgramRun run = Run({"save", kPlaylistId, Songs().string()}, options);
  EXPECT_EQ(run.exitCode, 130) << Describe(run);
  ASSERT_TRUE(run.interruptToExit.has_value()) << Describe(run);
  EXPECT_LT(*run.interruptToExit, milliseconds(1000));
  EXPECT_EQ(scripts[0]->Times().size(), 1u);
  EXPECT_TRUE(run.errors.ends_with("interrupted after 0 of 1 songs: 0 saved, 0 skipped, 0 failed\n"))
      << run.errors;
}

}  // namespace
}  // namespace velbrook::test
