#include "shell/queued_sink.h"

#include <utility>

namespace orlix::shell {

void QueuedSink::HandOver(bool finished) {
  {
    std::lock_guard lock{mutex_};
    pending_.log += gathered_;
    if (gatheredPosition_) pending_.position = gatheredPosition_;
    if (finished) pending_.finished = true;
    wakePending_.store(true);
  }
  gathered_.clear();
  gatheredPosition_.reset();
  if (finished) finished_.store(true);
  wake_();
}

void QueuedSink::HandOverIfTaken() {
  if (!wakePending_.load()) HandOver();
}

void QueuedSink::LogAppend(std::string_view piece) {
  gathered_.append(piece);
  HandOverIfTaken();
}

void QueuedSink::SetPos(int position) {
  gatheredPosition_ = position;
  HandOverIfTaken();
}

void QueuedSink::Finish() {
  HandOver(true);
}

PendingProgress QueuedSink::Take() {
  std::lock_guard lock{mutex_};
  wakePending_.store(false);
  return std::exchange(pending_, PendingProgress{});
}

}  // namespace orlix::shell
