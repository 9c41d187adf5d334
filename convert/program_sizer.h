// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's status bar measures the document again after each change: the sizing
// pass of a conversion on a copy of the text, pictures measured but never sampled.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "convert/budget.h"
#include "picture/decoder.h"

namespace orlix::convert {

// A decoder that remembers each picture file's dimensions (or why it failed) by path,
// size, inode and modification time, and then answers with a stand-in surface of those
// dimensions and no pixels: enough for a sizing pass or a tag's decision, which sample
// nothing. The editor's status bar and its tag highlighter share one, from their two
// threads.
class MeasuringDecoder final : public picture::PictureDecoder {
 public:
  // Decodes with `decoder`, or with the process's shared decoder when it is null.
  explicit MeasuringDecoder(picture::PictureDecoder* decoder = nullptr);
  MeasuringDecoder(const MeasuringDecoder&) = delete;
  MeasuringDecoder& operator=(const MeasuringDecoder&) = delete;

  picture::LoadResult Load(const std::string& path) override;
  // True when the file at `path` is known as it is now: Load answers without decoding.
  bool Knows(const std::string& path);
  picture::GetRgbFunction GetRgb() override { return decoder_.GetRgb(); }

 private:
  using Key = std::tuple<std::string, off_t, time_t, long, ino_t>;
  struct Known {
    picture::LoadFailure failure = picture::LoadFailure::None;
    std::string detail;
    int width = 0;
    int height = 0;
  };
  static constexpr std::size_t MAX_ENTRIES = 256;
  picture::PictureDecoder& decoder_;
  std::mutex mutex_;  // over known_: the status bar measures on a thread of its own
  std::map<Key, Known> known_;
};

// Each picture file is decoded once (per path, size and modification time) for all
// the measures.
class ProgramSizer {
 public:
  // Decodes with `decoder`, or with the process's shared decoder when it is null.
  explicit ProgramSizer(picture::PictureDecoder* decoder = nullptr);
  // Measures the pictures through `pictures`, which outlives the sizer.
  explicit ProgramSizer(MeasuringDecoder& pictures);
  ~ProgramSizer();
  ProgramSizer(const ProgramSizer&) = delete;
  ProgramSizer& operator=(const ProgramSizer&) = delete;

  // `text` is Windows-1252 with CR LF line breaks; `startDir` the base of relative
  // picture paths, tried after `documentDir` when that is not empty.
  MemoryBudget Measure(std::string text, const std::string& startDir,
                       const std::string& documentDir = {});
  // The programs that a conversion of `text` writes: with `split` (as in a
  // ConversionRequest) the parts of a split run, else the document as one.
  ProgramBudgets MeasurePrograms(std::string text, const std::string& startDir,
                                 const std::string& documentDir,
                                 const std::optional<std::int32_t>& split);

 private:
  std::unique_ptr<MeasuringDecoder> own_;
  MeasuringDecoder* pictures_;
};

}  // namespace orlix::convert
