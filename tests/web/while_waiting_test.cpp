#include "web/while_waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_server.h"
#include "web/visit_web_page.h"

namespace velbrook {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kSlowAnswer = 1000ms;

class WhileWaitingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Started());
    test_support::Response slow = test_support::OkResponse("slow body", "text/plain");
    slow.delayBeforeHeaders = kSlowAnswer;
    server.Serve("/slow", slow);
    server.Serve("/fast", test_support::OkResponse("fast body", "text/plain"));
  }

  std::string Get(const char* path) {
    const Bytes body = VisitWebPage(server.Url(path));
    return std::string(body.begin(), body.end());
  }

  test_support::TestServer server;
};

// The routine runs on the waiting thread, often and about evenly, for as long as the answer takes; not
// every 100 ms, as the layer's waits otherwise last.
TEST_F(WhileWaitingTest, ASlowAnswerCallsTheRoutineAllTheWhile) {
  std::vector<Clock::time_point> calls;
  bool otherThread = false;
  const std::thread::id self = std::this_thread::get_id();
  {
    const inet::WhileWaiting waiting([&] {
      calls.push_back(Clock::now());
      otherThread = otherThread || std::this_thread::get_id() != self;
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Get("/slow"), "slow body");
    EXPECT_GE(Clock::now() - start, kSlowAnswer);
  }
  EXPECT_FALSE(otherThread);
  // Every 4 ms makes 250; a thread that the machine lets wait makes fewer, 100 ms waits make 10.
  EXPECT_GE(calls.size(), 40u);
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_GE(calls[i] - calls[i - 1], inet::kWhileWaitingInterval) << "call " << i;
  }

  // Gone with its object, and never on a thread that set none.
  const std::size_t before = calls.size();
  EXPECT_EQ(Get("/slow"), "slow body");
  const inet::WhileWaiting waiting([&] { calls.push_back(Clock::now()); });
  std::thread other([this] { EXPECT_EQ(Get("/slow"), "slow body"); });
  other.join();
  EXPECT_EQ(calls.size(), before);
}

// The newest routine is called and the one before comes back; a routine whose own transfer waits is
// not called again from inside it.
TEST_F(WhileWaitingTest, RoutinesNestAndDoNotCallThemselves) {
  int outer = 0;
  int inner = 0;
  int depth = 0;
  int deepest = 0;
  const inet::WhileWaiting outerWaiting([&] { ++outer; });
  {
    const inet::WhileWaiting innerWaiting([&] {
      ++inner;
      ++depth;
      deepest = std::max(deepest, depth);
      if (inner == 1) {
        EXPECT_EQ(Get("/slow"), "slow body");
      }
      --depth;
    });
    EXPECT_EQ(Get("/fast"), "fast body");
    EXPECT_EQ(Get("/slow"), "slow body");
  }
  EXPECT_GT(inner, 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(outer, 0);
  EXPECT_EQ(Get("/slow"), "slow body");
  EXPECT_GT(outer, 0);
}

}  // namespace
}  // namespace velbrook
