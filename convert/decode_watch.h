// SPDX-License-Identifier: GPL-3.0-or-later
// Ends a picture decode as soon as its run is cancelled. A decode may take seconds (a
// CPU bomb runs until the helper's CPU limit), and a cancel should end the run at once:
// while a decode is under way a watcher thread looks at the cancel flag and, once it is
// set, aborts the decoder (which ends its helper).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "picture/decoder.h"

namespace orlix::convert {

class DecodeWatch {
 public:
  DecodeWatch() = default;
  ~DecodeWatch();
  DecodeWatch(const DecodeWatch&) = delete;
  DecodeWatch& operator=(const DecodeWatch&) = delete;

  // decoder.Load(path), or decoder.LoadSampled(path, *request) when `request` is given,
  // aborted when `cancel` (null: never) is set meanwhile.
  picture::LoadResult Load(picture::PictureDecoder& decoder, const std::string& path,
                           const std::atomic<bool>* cancel,
                           const picture::SampleRequest* request = nullptr);

 private:
  void Watch();

  std::mutex mutex_;
  std::condition_variable changed_;
  picture::PictureDecoder* decoding_ = nullptr;  // while a Load is under way
  const std::atomic<bool>* cancel_ = nullptr;
  bool ending_ = false;
  bool idle_ = false;          // the watcher waits for a decode, not for its next look
  std::uint64_t decodes_ = 0;  // begun so far
  std::thread thread_;         // started at the first watched Load
};

}  // namespace orlix::convert
