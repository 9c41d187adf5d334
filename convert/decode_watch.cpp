// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/decode_watch.h"

#include <chrono>
#include <cstdint>

namespace orlix::convert {

namespace {
// How often the flag is looked at during a decode: the delay a cancel may add.
constexpr std::chrono::milliseconds LOOK_EVERY{20};
}  // namespace

DecodeWatch::~DecodeWatch() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

picture::LoadResult DecodeWatch::Load(picture::PictureDecoder& decoder, const std::string& path,
                                      const std::atomic<bool>* cancel,
                                      const picture::SampleRequest* request) {
  const auto load = [&] {
    return request != nullptr ? decoder.LoadSampled(path, *request) : decoder.Load(path);
  };
  if (cancel == nullptr) return load();
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Watch(); });
    decoding_ = &decoder;
    cancel_ = cancel;
    decodes_ += 1;
    wake = idle_;
  }
  // A watcher between two looks sees this decode at its next one: only an idle one is
  // woken, so that a run of many quick decodes does not wake it for each.
  if (wake) changed_.notify_all();
  picture::LoadResult result = load();
  {
    const std::lock_guard lock(mutex_);
    decoding_ = nullptr;
  }
  return result;
}

void DecodeWatch::Watch() {
  std::unique_lock lock(mutex_);
  std::uint64_t seen = decodes_;
  while (!ending_) {
    // Idle once a whole look went by without a decode.
    if (decoding_ == nullptr && decodes_ == seen) {
      idle_ = true;
      changed_.wait(lock);
      idle_ = false;
      if (ending_) break;
    }
    seen = decodes_;
    // Again at each look while the decode lasts: the helper may have been between two
    // pictures at the first one.
    if (decoding_ != nullptr && cancel_->load(std::memory_order_relaxed)) decoding_->Abort();
    changed_.wait_for(lock, LOOK_EVERY);
  }
}

}  // namespace orlix::convert
