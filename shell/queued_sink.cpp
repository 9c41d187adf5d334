#include "shell/queued_sink.h"

#include <utility>

namespace orlix::shell {

void QueuedSink::WakeIfIdle(std::unique_lock<std::mutex>& lock) {
  if (wakePending_) return;
  wakePending_ = true;
  lock.unlock();
  wake_();
}

void QueuedSink::LogAppend(std::string_view piece) {
  std::unique_lock lock{mutex_};
  pending_.log.append(piece);
  WakeIfIdle(lock);
}

void QueuedSink::SetPos(int position) {
  std::unique_lock lock{mutex_};
  pending_.position = position;
  WakeIfIdle(lock);
}

void QueuedSink::Finish() {
  std::unique_lock lock{mutex_};
  pending_.finished = true;
  WakeIfIdle(lock);
}

PendingProgress QueuedSink::Take() {
  std::lock_guard lock{mutex_};
  wakePending_ = false;
  return std::exchange(pending_, PendingProgress{});
}

}  // namespace orlix::shell
