#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

#include "base/text.h"

namespace velbrook {

// Reads the media address out of resolvers' answers on the one thread that owns the script engine,
// for workers that cannot run it themselves. The owning thread serves the requests while it waits for
// the workers to end.
class AnswerReader {
 public:
  // The reading of one answer: its media address, empty when it has none.
  using Read = std::function<Text(const Text& answer)>;

  // On a worker: the answer's media address, read on the owning thread; nullopt when the reading
  // failed for another reason than a want of memory (an answer too large to read has no address).
  std::optional<Text> MediaUrlOf(Text answer);

  // On a worker: runs `job` on the owning thread, for readings of other answers than a resolver's;
  // false when it threw.
  bool RunOnOwner(std::function<void()> job);

  // Before the workers start: how many will end.
  void ExpectWorkers(int workers);

  // On the owning thread: reads each answer with `read` until every expected worker has ended. A
  // reading that fails fails its own answer only; every later answer is still read.
  void ServeUntilDone(const Read& read);

  // On a worker, as it ends.
  void WorkerEnded();

 private:
  struct Request {
    Text answer;
    std::promise<std::optional<Text>> reply;
    std::function<void()> job;  // when set, run in place of a reading of `answer`
  };
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> requests_;
  int workersLeft_ = 0;
};

}  // namespace velbrook
