// What picture files are, remembered across scans: the editor asks on every keystroke,
// and a file is decoded again only when it changes.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "convert/picture_decision.h"
#include "picture/decoder.h"

namespace orlix::convert {

// Facts of picture files by path. A path is looked at (stat) each time it is asked
// for, and decoded only when it is new or its file changed: another device, inode,
// size or modification time. A path that names nothing is remembered as such until a
// file appears there.
class PictureFactsCache {
 public:
  // Decodes with `decoder`, or with the process's shared decoder when it is null.
  explicit PictureFactsCache(picture::PictureDecoder* decoder = nullptr);
  PictureFactsCache(const PictureFactsCache&) = delete;
  PictureFactsCache& operator=(const PictureFactsCache&) = delete;

  // The facts of the file at `path` (UTF-8), as the conversion run's decoding gives them.
  const PathFacts& Examine(const std::string& path);
  // How many files were decoded so far.
  std::int64_t Decodes() const { return decodes_; }

 private:
  struct Identity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Entry {
    Identity identity;
    PathFacts facts;
  };

  picture::PictureDecoder* decoder_;
  std::unordered_map<std::string, Entry> entries_;
  std::int64_t decodes_ = 0;
};

}  // namespace orlix::convert
