// A conversion sink for a run on a worker thread: it gathers the log pieces and the
// latest position, and wakes the user-interface thread, which takes them in one go.
// Pieces stay in order; positions between two takes collapse into the latest.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "convert/sink.h"

namespace orlix::shell {

struct PendingProgress {
  std::string log;                // the pieces since the last take, in order
  std::optional<int> position;    // the latest position since the last take
  bool finished = false;          // the run has ended: nothing more will come
};

class QueuedSink final : public convert::ConversionSink {
 public:
  // `wake` is called from the worker when something is waiting and no wake is pending;
  // it must be cheap and thread-safe (a queued call to the user-interface thread).
  explicit QueuedSink(std::function<void()> wake) : wake_(std::move(wake)) {}

  void LogAppend(std::string_view piece) override;
  void SetPos(int position) override;
  // The run's last call.
  void Finish();

  // Everything waiting; the next report wakes the user-interface thread again.
  PendingProgress Take();

 private:
  void WakeIfIdle(std::unique_lock<std::mutex>& lock);

  std::function<void()> wake_;
  std::mutex mutex_;
  PendingProgress pending_;
  bool wakePending_ = false;
};

}  // namespace orlix::shell
