#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "json/json_document.h"

namespace velbrook {
namespace {

// Lives until the static objects of the process go, so a document kept here outlives every thread.
std::optional<JsonDocument>& KeptDocument() {
  static std::optional<JsonDocument> kept;
  return kept;
}

void ReadOnThreadOfItsOwn(bool keepDocument) {
  std::thread([keepDocument] {
    JsonDocument document;
    EXPECT_TRUE(document.Parse(R"({"url":"u"})"));
    if (keepDocument) KeptDocument() = document;
  }).join();
}

// The engine shuts down at exit whatever is left of it, so that the process ends with its own status.
// Each case runs in a fresh process of its own, where it is the first to start the engine.
TEST(JsonEngineLife, TheProcessEndsWithItsOwnStatusWhateverIsLeftOfTheEngine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a document alive when the process exits",
       [] {
         JsonDocument alive;  // exit() leaves the objects of this frame as they are
         EXPECT_TRUE(alive.Parse("[1,2]"));
         std::exit(0);
       }},
      {"the engine started on a thread that has ended",
       [] {
         ReadOnThreadOfItsOwn(false);
         std::exit(0);
       }},
      {"a document that outlives the thread that started the engine",
       [] {
         ReadOnThreadOfItsOwn(true);
         std::exit(0);
       }},
      {"a document of an ended thread beside one of the main thread",
       [] {
         ReadOnThreadOfItsOwn(true);
         JsonDocument later;
         EXPECT_TRUE(later.Parse(R"({"url":"v"})"));
         std::exit(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(0), "");
  }
}

// Once the thread that ran the engine has ended, another thread may start it again, and the documents
// of the ended thread give their empty results instead of reaching an engine that is gone.
TEST(JsonEngineLife, AnotherThreadTakesTheEngineUpOnceItsThreadHasEnded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ReadOnThreadOfItsOwn(true);
        JsonDocument later;
        const bool parsed = later.Parse(R"({"url":"v"})");
        const bool read = later.GetText("url") == "v";
        const bool oldIsEmpty = KeptDocument()->GetText("url").empty();
        std::exit(parsed && read && oldIsEmpty ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velbrook
