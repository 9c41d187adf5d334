// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/program_sizer.h"

#include <sys/stat.h>

#include <map>
#include <tuple>

#include "convert/run.h"
#include "convert/run_pictures.h"
#include "convert/run_state.h"
#include "convert/split.h"
#include "picture/decoder.h"

namespace orlix::convert {

namespace {
void FreeStandIn(SDL_Surface* surface) {
  delete surface;
}
}  // namespace

MeasuringDecoder::MeasuringDecoder(picture::PictureDecoder* decoder)
    : decoder_(decoder != nullptr ? *decoder : picture::SharedDecoder()) {}

namespace {
// A path that names nothing is remembered as such (size -1) until a file appears there.
template <class Key>
Key KeyOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return Key{path, -1, 0, 0, 0};
  return Key{path, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec, status.st_ino};
}
}  // namespace

bool MeasuringDecoder::Knows(const std::string& path) {
  const Key key = KeyOf<Key>(path);
  const std::lock_guard lock{mutex_};
  return known_.find(key) != known_.end();
}

picture::LoadResult MeasuringDecoder::Load(const std::string& path) {
  const Key key = KeyOf<Key>(path);
  Known entry;
  bool found = false;
  {
    const std::lock_guard lock{mutex_};
    if (const auto known = known_.find(key); known != known_.end()) {
      entry = known->second;
      found = true;
    }
  }
  if (!found) {
    // Decoded outside the lock: another thread asking meanwhile decodes it too at worst.
    const picture::LoadResult decoded = decoder_.Load(path);
    entry.failure = decoded.failure;
    entry.detail = decoded.detail;
    if (decoded) {
      entry.width = decoded.picture->w;
      entry.height = decoded.picture->h;
    }
    const std::lock_guard lock{mutex_};
    // Files that were edited leave their old entries behind: keep the memory bounded.
    if (known_.size() >= MAX_ENTRIES) known_.clear();
    known_.emplace(key, entry);
  }
  picture::LoadResult result;
  result.failure = entry.failure;
  result.detail = entry.detail;
  if (entry.failure == picture::LoadFailure::None) {
    auto* standIn = new SDL_Surface{};
    standIn->w = entry.width;
    standIn->h = entry.height;
    result.picture = picture::Picture(standIn, picture::PictureDeleter(&FreeStandIn));
  }
  return result;
}

ProgramSizer::ProgramSizer(picture::PictureDecoder* decoder)
    : own_(std::make_unique<MeasuringDecoder>(decoder)), pictures_(own_.get()) {}
ProgramSizer::ProgramSizer(MeasuringDecoder& pictures) : pictures_(&pictures) {}
ProgramSizer::~ProgramSizer() = default;

MemoryBudget ProgramSizer::Measure(std::string text, const std::string& startDir,
                                   const std::string& documentDir) {
  return MeasurePrograms(std::move(text), startDir, documentDir, std::nullopt).programs.front();
}

ProgramBudgets ProgramSizer::MeasurePrograms(std::string text, const std::string& startDir,
                                             const std::string& documentDir,
                                             const std::optional<std::int32_t>& split) {
  const std::size_t length = text.size();
  if (length > static_cast<std::size_t>(INT32_MAX) - TEXT_PADDING) {
    return {{BudgetFor(INT32_MAX)}};
  }
  text.append(TEXT_PADDING, '\0');
  PictureTags tags(pictures_, PICTURE_DECODING_BUDGET);
  NullSink sink;
  RunState state;
  state.text = reinterpret_cast<const std::uint8_t*>(text.data());
  state.length = static_cast<std::int32_t>(length);
  state.startDir = startDir;
  state.documentDir = documentDir;
  state.sink = &sink;
  state.pictures = &tags;
  state.partial.sizeOnly = true;
  state.pass = Pass::Sizing;
  ProgramBudgets budgets;
  if (!split) {
    ScanText(state);
    budgets.programs.push_back(BudgetFor(state.contentSize));
    return budgets;
  }
  budgets.splitting = true;
  for (const std::int64_t size : SplitPartSizes(state, LargestPartSize(split))) {
    budgets.programs.push_back(BudgetFor(size));
  }
  return budgets;
}

}  // namespace orlix::convert
