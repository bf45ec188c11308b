#include "commands/answer_reader.h"

#include <exception>
#include <new>
#include <utility>

namespace velbrook {

std::optional<Text> AnswerReader::MediaUrlOf(Text answer) {
  std::promise<std::optional<Text>> reply;
  std::future<std::optional<Text>> result = reply.get_future();
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back({std::move(answer), std::move(reply), {}});
  }
  wake_.notify_all();
  return result.get();
}

bool AnswerReader::RunOnOwner(std::function<void()> job) {
  std::promise<std::optional<Text>> reply;
  std::future<std::optional<Text>> result = reply.get_future();
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back({Text(), std::move(reply), std::move(job)});
  }
  wake_.notify_all();
  return result.get().has_value();
}

void AnswerReader::ExpectWorkers(int workers) {
  const std::lock_guard lock(mutex_);
  workersLeft_ = workers;
}

void AnswerReader::ServeUntilDone(const Read& read) {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return !requests_.empty() || workersLeft_ == 0; });
    if (requests_.empty()) return;
    Request request = std::move(requests_.front());
    requests_.pop_front();
    lock.unlock();
    // Every request gets its reply, or its worker would wait for ever.
    try {
      if (request.job) {
        request.job();
        request.reply.set_value(Text());
      } else {
        request.reply.set_value(read(request.answer));
      }
    } catch (const std::bad_alloc&) {
      // An answer too large to read has no address; a job that ran out of memory failed.
      request.reply.set_value(request.job ? std::nullopt : std::optional<Text>(Text()));
    } catch (const std::exception&) {
      request.reply.set_value(std::nullopt);  // the song fails as unreadable; the run goes on
    }
    lock.lock();
  }
}

void AnswerReader::WorkerEnded() {
  {
    const std::lock_guard lock(mutex_);
    --workersLeft_;
  }
  wake_.notify_all();
}

}  // namespace velbrook
