// How a page request's body ended, for every framing a server may choose.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/closed_port.h"
#include "tests/support/test_server.h"
#include "web/internet.h"
#include "web/visit_web_page.h"

namespace velbrook {
namespace {

namespace ts = test_support;
using ts::CutMode;
using ts::Framing;
using ts::Response;

// Gives each BodyEnd a readable name for the scoped traces and failure messages; a value outside
// the switch reads "?".
const char* Name(BodyEnd end) {
  switch (end) {
    case BodyEnd::kWhole:
      return "whole";
    case BodyEnd::kBroken:
      return "broken";
    case BodyEnd::kPastBound:
      return "past its bound";
    case BodyEnd::kNoAnswer:
      return "no answer";
    case BodyEnd::kLeftUnread:
      return "left unread";
  }
  return "?";
}

// How a served body is made to end: whole, cut by an orderly close, cut by a reset, stalled
// partway, or whole but asked for with a bound below its size.
enum class Outcome { kWhole, kCut, kReset, kStall, kPastBound };

// For the 20,000-byte body, a cut or reset comes after 10,000 bytes and a stall holds byte 10,000
// for 8 s. kPastBound leaves the response whole, because only the caller's bound makes it too
// long.
Response Framed(const std::string& body, Framing framing, Outcome outcome) {
  Response response = ts::OkResponse(body);
  response.framing = framing;
  response.chunkBytes = 1000;
  if (outcome == Outcome::kCut || outcome == Outcome::kReset) {
    response.cutAfterBodyBytes = body.size() / 2;
    response.cutMode = outcome == Outcome::kReset ? CutMode::kReset : CutMode::kClose;
  } else if (outcome == Outcome::kStall) {
    response.stallAtBodyByte = body.size() / 2;
    response.stallFor = std::chrono::seconds(8);
  }
  return response;
}

// Whatever tells the end of a body (its length, its last chunk, the server's close), a body that broke
// off is told from a whole one wherever the framing allows it, and a body past the caller's bound from
// both.
TEST(BodyEndTest, EveryFramingTellsAWholeBodyFromABrokenOne) {
  // The 1000 ms stall limit is far below the 8 s stall, so a stalled body ends broken long before
  // the server resumes.
  inet::SetTimeoutsForTesting({.connectMs = 5000, .stallMs = 1000});
  ts::TestServer server;
  ASSERT_TRUE(server.Started());
  const std::string body(20'000, 'b');
  constexpr std::uint64_t kBound = 10'000;
  struct Case {
    Framing framing;
    Outcome outcome;
    BodyEnd end;
  };
  const std::vector<Case> cases = {
      {Framing::kContentLength, Outcome::kWhole, BodyEnd::kWhole},
      {Framing::kContentLength, Outcome::kCut, BodyEnd::kBroken},
      {Framing::kContentLength, Outcome::kReset, BodyEnd::kBroken},
      {Framing::kContentLength, Outcome::kStall, BodyEnd::kBroken},
      {Framing::kContentLength, Outcome::kPastBound, BodyEnd::kPastBound},
      {Framing::kChunked, Outcome::kWhole, BodyEnd::kWhole},
      {Framing::kChunked, Outcome::kCut, BodyEnd::kBroken},
      {Framing::kChunked, Outcome::kReset, BodyEnd::kBroken},
      {Framing::kChunked, Outcome::kStall, BodyEnd::kBroken},
      {Framing::kChunked, Outcome::kPastBound, BodyEnd::kPastBound},
      {Framing::kCloseDelimited, Outcome::kWhole, BodyEnd::kWhole},
      // An orderly close is the end of such a body: nothing tells the cut.
      {Framing::kCloseDelimited, Outcome::kCut, BodyEnd::kWhole},
      {Framing::kCloseDelimited, Outcome::kReset, BodyEnd::kBroken},
      {Framing::kCloseDelimited, Outcome::kStall, BodyEnd::kBroken},
      {Framing::kCloseDelimited, Outcome::kPastBound, BodyEnd::kPastBound},
  };
  // Each case gets a path of its own, so serving one case never replaces the response of another.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string path = "/end/" + std::to_string(i);
    SCOPED_TRACE(path + " should end " + Name(c.end));
    server.Serve(path, Framed(body, c.framing, c.outcome));
    // Starts as kNoAnswer, which no case expects, so a visit that never sets the end fails the
    // check.
    BodyEnd end = BodyEnd::kNoAnswer;
    VisitOptions options{.bodyEnd = &end};
    // Only the past-bound case gets the bound: 10,000 bytes, half of the body.
    if (c.outcome == Outcome::kPastBound) options.maxBodyBytes = kBound;
    const Bytes received = VisitWebPage(server.Url(path), options);
    EXPECT_EQ(end, c.end) << Name(end);
    // A close-delimited cut also counts as whole, so its size is checked against the 10,000 bytes
    // sent before the close.
    if (c.end == BodyEnd::kWhole) {
      EXPECT_EQ(received.size(), c.outcome == Outcome::kWhole ? body.size() : body.size() / 2);
    }
  }

  ts::ClosedPort closed;
  ASSERT_TRUE(closed.Ok());
  // Preset to kWhole so the check below shows the visit itself wrote kNoAnswer.
  BodyEnd end = BodyEnd::kWhole;
  EXPECT_TRUE(VisitWebPage(closed.Url("/"), {.bodyEnd = &end}).empty());
  EXPECT_EQ(end, BodyEnd::kNoAnswer) << Name(end);
  end = BodyEnd::kWhole;
  // The space makes the URL invalid, so it is refused and still reports no answer.
  EXPECT_TRUE(VisitWebPage("http://127.0.0.1:1/a b", {.bodyEnd = &end}).empty()) << "refused as it is";
  EXPECT_EQ(end, BodyEnd::kNoAnswer) << Name(end);
  // Restores the default timeouts so that later tests do not inherit the short stall limit.
  inet::SetTimeoutsForTesting({});
}

}  // namespace
}  // namespace velbrook
