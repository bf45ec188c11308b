// The resolvers' answers are read on the thread that owns the script engine, for the workers: a
// reading that fails, for whatever reason, fails that answer alone, and every worker gets a reply.
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/answer_reader.h"

namespace velbrook {
namespace {

TEST(AnswerReaderTest, AReadingThatThrowsFailsItsOwnAnswerOnly) {
  struct Case {
    const char* answer;
    std::optional<Text> mediaUrl;
  };
  const std::vector<Case> cases = {
      {"http://media/1.mp3", Text("http://media/1.mp3")},
      {"logic", std::nullopt},
      {"system", std::nullopt},
      {"memory", Text()},  // an answer too large to read has no address
      {"http://media/2.mp3", Text("http://media/2.mp3")},
  };
  const AnswerReader::Read read = [](const Text& answer) -> Text {
    if (answer == "logic") throw std::out_of_range("no such member");
    if (answer == "system") throw std::system_error(std::make_error_code(std::errc::io_error));
    if (answer == "memory") throw std::bad_alloc();
    return answer;
  };

  AnswerReader reader;
  reader.ExpectWorkers(static_cast<int>(cases.size()));
  std::vector<std::optional<Text>> replies(cases.size());
  std::vector<std::thread> workers;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    workers.emplace_back([&reader, &replies, &cases, i] {
      replies[i] = reader.MediaUrlOf(cases[i].answer);
      reader.WorkerEnded();
    });
  }
  reader.ServeUntilDone(read);
  for (std::thread& worker : workers) worker.join();
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(replies[i], cases[i].mediaUrl) << cases[i].answer;
}

}  // namespace
}  // namespace velbrook
