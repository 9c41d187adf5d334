#include "convert/picture_facts.h"

#include <sys/stat.h>

namespace orlix::convert {

namespace {

// Bounds the memory of a session that names very many paths: all are looked at again.
constexpr std::size_t MAX_ENTRIES = 4096;

}  // namespace

PictureFactsCache::PictureFactsCache(picture::PictureDecoder* decoder)
    : decoder_(decoder != nullptr ? decoder : &picture::SharedDecoder()) {}

const PathFacts& PictureFactsCache::Examine(const std::string& path) {
  Identity identity;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    identity = {true,
                static_cast<std::uint64_t>(info.st_dev),
                static_cast<std::uint64_t>(info.st_ino),
                static_cast<std::int64_t>(info.st_size),
                static_cast<std::int64_t>(info.st_mtim.tv_sec),
                static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  }
  if (const auto known = entries_.find(path);
      known != entries_.end() && known->second.identity == identity) {
    return known->second.facts;
  }
  if (entries_.size() >= MAX_ENTRIES) entries_.clear();
  // A path that names nothing goes to the decoder too, which says why without decoding.
  const picture::LoadResult result = decoder_->Load(path);
  if (identity.exists) ++decodes_;
  Entry& entry = entries_[path];
  entry.identity = identity;
  entry.facts = FactsOfLoad(result);
  return entry.facts;
}

}  // namespace orlix::convert
