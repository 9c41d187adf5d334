// One conversion run on a thread of its own.
#pragma once

#include <functional>
#include <thread>

#include "convert/run.h"

namespace orlix::shell {

class ConversionWorker {
 public:
  ConversionWorker() = default;
  ~ConversionWorker() { Wait(); }
  ConversionWorker(const ConversionWorker&) = delete;
  ConversionWorker& operator=(const ConversionWorker&) = delete;

  // Starts the run unless one is still going; `finished` is called on the worker
  // thread after the run's last report. False when a run was going or the thread
  // could not start.
  bool Start(convert::ConversionRequest request, convert::ConversionSink& sink,
             std::function<void(const convert::ConversionOutcome&)> finished);

  // Waits until the run has ended (at once when none is going).
  void Wait();
  bool Started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace orlix::shell
