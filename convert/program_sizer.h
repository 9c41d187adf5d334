// The editor's status bar measures the document again after each change: the sizing
// pass of a conversion on a copy of the text, pictures measured but never sampled.
#pragma once

#include <memory>
#include <string>

#include "convert/budget.h"

namespace orlix::picture {
class PictureDecoder;
}

namespace orlix::convert {

// Each picture file is decoded once (per path, size and modification time) for all
// the measures.
class ProgramSizer {
 public:
  // Decodes with `decoder`, or with the process's shared decoder when it is null.
  explicit ProgramSizer(picture::PictureDecoder* decoder = nullptr);
  ~ProgramSizer();
  ProgramSizer(const ProgramSizer&) = delete;
  ProgramSizer& operator=(const ProgramSizer&) = delete;

  // `text` is Windows-1252 with CR LF line breaks; `startDir` the base of relative
  // picture paths.
  MemoryBudget Measure(std::string text, const std::string& startDir);

 private:
  class Pictures;
  std::unique_ptr<Pictures> pictures_;
};

}  // namespace orlix::convert
