/*
 * Keeps one queue of song indexes per case-folded file name, all under one mutex. Join appends,
 * WaitTurn blocks until the index is at the front, and Leave removes it and wakes every waiter.
 * Callers must Join in list order and must Leave on every way out; otherwise later songs of that
 * name wait until shouldStop says to stop.
 */
#include "commands/name_turns.h"

#include <QString>

#include <algorithm>
#include <string>

#include "base/code_page.h"
#include "base/text_routines.h"

namespace velbrook {

Text NameTurns::Join(const Text& path, int index) {
  Text key = Key(path);
  const std::lock_guard lock(mutex_);
  queues_[key].push_back(index);
  return key;
}

bool NameTurns::WaitTurn(const Text& key, int index, const std::function<bool()>& shouldStop) {
  std::unique_lock lock(mutex_);
  while (!IsFirst(key, index)) {
    // Wakes on each Leave or after kStopCheckInterval. The lock is released around shouldStop, so
    // a slow check never holds up Join or Leave.
    if (left_.wait_for(lock, kStopCheckInterval, [&] { return IsFirst(key, index); })) break;
    lock.unlock();
    const bool stop = shouldStop();
    lock.lock();
    if (stop) return false;
  }
  return true;
}

void NameTurns::Leave(const Text& key, int index) noexcept {
  {
    const std::lock_guard lock(mutex_);
    const auto found = queues_.find(key);
    if (found == queues_.end()) return;
    std::vector<int>& queue = found->second;
    queue.erase(std::remove(queue.begin(), queue.end(), index), queue.end());
    if (queue.empty()) queues_.erase(found);
  }
  left_.notify_all();
}

Text NameTurns::Key(const Text& path) {
  bool ok = false;
  const std::string utf8 = TextToUtf8(path, &ok);
  // Not GB18030, so not a name on disk either: its ASCII letters folded will do.
  if (!ok) return LowerAscii(path);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toCaseFolded().toStdString();
}

bool NameTurns::IsFirst(const Text& key, int index) const {
  const auto found = queues_.find(key);
  // A missing or empty queue also counts as the caller's turn, so waiting on a key nobody joined
  // returns at once.
  return found == queues_.end() || found->second.empty() || found->second.front() == index;
}

}  // namespace velbrook
