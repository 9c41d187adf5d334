#include "convert/picture_tag.h"

#include <algorithm>
#include <climits>

#include "convert/char_map.h"
#include "convert/cp1252.h"
#include "convert/log_entries.h"
#include "picture/decoder.h"
#include "picture/sampling.h"
#include "picture/sizes.h"
#include "resources/string_table.h"

namespace orlix::convert {

namespace {

namespace ids = resources::ids;
using picture::LoadFailure;

// Pictures add at most this much to the count, so that a document of very many tags
// can't overflow it; such a document is far too large for the calculator anyway.
constexpr std::int32_t MAX_COUNTED = 1 << 30;
const std::string CURRENT_FOLDER = ".";
// The pictures a run keeps for tags that name them again (icons, bullets, a hostile
// document naming one picture a million times): a few, and only small ones.
constexpr std::size_t RECENT_ENTRIES = 8;
constexpr std::int64_t RECENT_MAX_PIXELS = 1 << 20;

bool IsBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Absolute on POSIX, or with a drive letter as documents written on Windows hold.
bool IsAbsolute(std::string_view path) {
  return (!path.empty() && path[0] == '/') || (path.size() >= 2 && path[1] == ':');
}

int ReasonOf(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::NotFound:
      return ids::FILE_NOT_FOUND;
    case LoadFailure::TooLarge:
      return ids::PICTURE_TOO_LARGE;
    default:
      return ids::UNSUPPORTED_PICTURE;
  }
}

// Packs a row of 0/1 samples, 8 to a byte, the leftmost in the most significant bit.
void PackRow(const std::uint8_t* samples, std::int32_t width, std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x) {
    if (samples[x] != 0) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | 0x80 >> (x % 8));
  }
}

}  // namespace

std::size_t TagDelimiters::Find(char delimiter, std::size_t from) {
  Memo& memo = memo_[delimiter == ':' ? 0 : delimiter == '%' ? 1 : 2];
  // The last answer holds for any later start up to it: nothing came between.
  const bool known = memo.from != std::string_view::npos && memo.from <= from &&
                     (memo.found == std::string_view::npos || memo.found >= from);
  if (!known) {
    memo.from = from;
    memo.found = text_.find(delimiter, from);
  }
  return memo.found;
}

PictureTagFields ReadPictureTag(std::string_view text) {
  TagDelimiters delimiters(text);
  return ReadPictureTag(delimiters, 0);
}

PictureTagFields ReadPictureTag(TagDelimiters& delimiters, std::size_t at) {
  constexpr std::size_t NONE = std::string_view::npos;
  const std::string_view text = delimiters.Text();
  PictureTagFields tag;
  const std::size_t pathStart = std::min(at + PICTURE_TAG_OPENING.size(), text.size());
  const std::size_t colon =
      delimiters.Find(':', std::min(pathStart + PICTURE_PATH_PREFIX, text.size()));
  tag.path = text.substr(pathStart, colon == NONE ? NONE : colon - pathStart);
  if (colon == NONE) return tag;
  const std::size_t percent = delimiters.Find('%', colon + 1);
  if (percent == NONE) return tag;
  // The character after the "%", normally ":", is skipped unread.
  const std::size_t contrastStart = percent + 2;
  if (contrastStart > text.size()) return tag;
  const std::size_t end = delimiters.Find('>', contrastStart);
  if (end == NONE) return tag;
  const std::string_view size = text.substr(colon + 1, percent - colon - 1);
  const std::string_view contrast = text.substr(contrastStart, end - contrastStart);
  if (size.size() > PICTURE_FIELD_CAPACITY || contrast.size() > PICTURE_FIELD_CAPACITY) {
    return tag;
  }
  tag.complete = true;
  tag.size = size;
  tag.contrast = contrast;
  tag.length = static_cast<std::int32_t>(end + 1 - at);
  return tag;
}

int ReadTagNumber(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && IsBlank(field[i])) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = std::min<std::int64_t>(value * 10 + (field[i] - '0'), std::int64_t{INT_MAX} + 1);
  }
  if (negative) value = -value;
  return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

std::string ImageTag(const PictureTagValues& values) {
  std::string tag{PICTURE_TAG_OPENING};
  tag += values.path;
  tag += ':';
  tag += std::to_string(values.sizePercent);
  tag += "%:";
  tag += std::to_string(values.threshold);
  if (values.method != picture::PictureMethod::Threshold) {
    tag += ':';
    tag += picture::InfoOf(values.method).tagName;
  }
  tag += '>';
  return tag;
}

picture::PictureMethod ReadTagMethod(std::string_view contrast) {
  const std::size_t colon = contrast.find(':');
  if (colon == std::string_view::npos) return picture::PictureMethod::Threshold;
  return picture::MethodFromTagName(contrast.substr(colon + 1))
      .value_or(picture::PictureMethod::Threshold);
}

TagPathResult TagPath(std::string_view path) {
  TagPathResult result;
  bool lossy = false;
  std::string text = Utf8ToCp1252(path, &lossy);
  const bool control = std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
  if (lossy) {
    result.problem = TagPathProblem::NotInCp1252;
  } else if (control) {
    result.problem = TagPathProblem::ControlCharacter;
  } else if (text.size() < PICTURE_PATH_PREFIX) {
    result.problem = TagPathProblem::TooShort;
  } else if (text.find(':', PICTURE_PATH_PREFIX) != std::string::npos) {
    result.problem = TagPathProblem::ColonAfterPrefix;
  } else {
    result.path = std::move(text);
  }
  return result;
}

PictureTags::PictureTags(picture::PictureDecoder* decoder)
    : decoder_(decoder != nullptr ? decoder : &picture::SharedDecoder()) {}
PictureTags::~PictureTags() = default;

void PictureTags::Handle(RunState& state) {
  if (state.pass == Pass::Sizing) {
    decisions_.push_back(Decide(state));
    // A cancel that came during the decode ends the pass here.
    if (state.CancelRequested()) return;
    state.PictureTagSized();
    Size(state, decisions_.back());
    // Past the calculator's limit no writing pass follows: keep the count, not the rows.
    if (state.PastDataLimit()) {
      decisions_.back().rows = {};
    }
    return;
  }
  if (next_ < decisions_.size() && decisions_[next_].position == state.position) {
    Write(state, decisions_[next_++]);
    return;
  }
  // Not reached: both passes meet the same tags at the same positions.
  state.Emit(MapCharToCalc('<'));
  state.position += 1;
}

const picture::LoadResult& PictureTags::Load(const std::string& path) {
  for (auto entry = recent_.begin(); entry != recent_.end(); ++entry) {
    if (entry->path == path) {
      recent_.splice(recent_.end(), recent_, entry);  // now the most recent
      return entry->result;
    }
  }
  picture::LoadResult result = decoder_->Load(path);
  if (result && std::int64_t{result.picture->w} * result.picture->h > RECENT_MAX_PIXELS) {
    // Big pictures are seldom named twice: keep only the one being decided.
    big_ = std::move(result);
    return big_;
  }
  recent_.push_back({path, std::move(result)});
  if (recent_.size() > RECENT_ENTRIES) recent_.pop_front();
  return recent_.back().result;
}

PictureTags::Decision PictureTags::Decide(const RunState& state) {
  Decision decision;
  decision.position = state.position;
  if (!delimiters_) {
    delimiters_.emplace(std::string_view(reinterpret_cast<const char*>(state.text),
                                         static_cast<std::size_t>(state.length)));
  }
  const PictureTagFields tag =
      ReadPictureTag(*delimiters_, static_cast<std::size_t>(state.position));
  const std::string path = Cp1252ToUtf8(tag.path);
  // Decided on the document's own characters: a drive letter outside ASCII is two
  // bytes in UTF-8, but its colon is still the path's second character.
  const bool absolute = IsAbsolute(tag.path);
  if (!tag.complete) {
    decision.logPath = path;
    decision.reasonId = ids::INCOMPLETE_PICTURE_TAG;
    return decision;
  }

  // Absolute paths are tried as written, then (or else) below the start folder.
  // No start folder means the current one.
  const std::string& base = state.startDir.empty() ? CURRENT_FOLDER : state.startDir;
  std::string joined = base + "/" + path;
  std::replace(joined.begin() + static_cast<std::ptrdiff_t>(base.size()), joined.end(), '\\', '/');
  const picture::LoadResult* written = absolute ? &Load(path) : nullptr;
  const picture::LoadResult* loaded = written;
  if (loaded == nullptr || !*loaded) loaded = &Load(joined);
  // A warning names an absolute path as written, even when it was found below the
  // start folder, and any other path joined to the start folder.
  const std::string& triedPath = absolute ? path : joined;
  if (!*loaded) {
    const picture::LoadResult& named = absolute ? *written : *loaded;
    decision.logPath = triedPath;
    decision.reasonId = ReasonOf(named.failure);
    if (named.failure == LoadFailure::LibraryMissing) decision.reasonDetail = named.detail;
    return decision;
  }

  const SDL_Surface& surface = *loaded->picture;
  const int percent = ReadTagNumber(tag.size);
  const int threshold = ReadTagNumber(tag.contrast);
  const picture::PictureMethod method = ReadTagMethod(tag.contrast);
  const float ratio = picture::SizeRatioFromPercent(percent, surface.w);
  const picture::SampledSize size = picture::ComputeSampledSize(ratio, surface.w, surface.h);
  // Sizes below zero (a negative percentage) count as none.
  const std::int32_t width = std::max(size.width, 0);
  const std::int32_t height = std::max(size.height, 0);
  if (height > picture::MAX_SAMPLED_HEIGHT) {
    decision.logPath = triedPath;
    decision.reasonId = ids::PICTURE_TOO_TALL;
    return decision;
  }
  decision.valid = true;
  decision.length = tag.length;
  decision.logPath = path;
  decision.width = width;
  decision.height = height;
  decision.bandCount = picture::BandCount(height);
  decision.rowBytes = picture::RowBytes(width);
  // A document already past the calculator's limit gets no writing pass: no samples.
  if (width > 0 && height > 0 && !state.PastDataLimit()) {
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) *
                                      static_cast<std::size_t>(height));
    picture::SampleWithMethod(surface, ratio, threshold, method, decoder_->GetRgb(), samples);
    decision.rows.assign(
        static_cast<std::size_t>(decision.rowBytes) * static_cast<std::size_t>(height), 0);
    for (std::int32_t y = 0; y < height; ++y) {
      PackRow(samples.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width,
              decision.rows.data() +
                  static_cast<std::size_t>(y) * static_cast<std::size_t>(decision.rowBytes));
    }
  }
  return decision;
}

void PictureTags::Size(RunState& state, const Decision& decision) {
  if (!decision.valid) {
    state.Emit(MapCharToCalc('<'));
    state.position += 1;
    return;
  }
  if (state.lastByte != MARK_NEWLINE && state.lastByte != MARK_IMAGE_END) state.Emit(MARK_NEWLINE);
  state.pictureCount += 1;
  state.contentSize += std::min(decision.BlockSize(), std::max(MAX_COUNTED - state.contentSize, 0));
  state.position += decision.length;
  state.lastByte = MARK_IMAGE_END;
}

void PictureTags::Write(RunState& state, const Decision& decision) {
  if (!decision.valid) {
    state.Emit(MapCharToCalc('<'));
    state.position += 1;
    state.warningCount += 1;
    LogPictureNotLoaded(state, decision.logPath, decision.reasonId);
    if (!decision.reasonDetail.empty()) state.Log(" (" + decision.reasonDetail + ")");
    return;
  }
  if (state.lastByte != MARK_NEWLINE && state.lastByte != MARK_IMAGE_END) state.Emit(MARK_NEWLINE);
  LogPictureConversion(state, decision.logPath);
  state.sink->SetPos(PROGRESS_SIZED +
                     (PROGRESS_DONE - PROGRESS_SIZED) * state.pictureIndex / state.pictureCount);
  state.pictureIndex += 1;
  LogPictureSize(state, decision.BlockSize());

  ProgramWriter& writer = *state.writer;
  writer.WriteByteSummed(MARK_IMAGE);
  writer.WriteByteSummed(static_cast<std::uint8_t>(decision.bandCount));
  writer.WriteByteSummed(static_cast<std::uint8_t>(decision.width));
  writer.WriteBytesSummed(decision.rows);
  const std::size_t fillerRows =
      static_cast<std::size_t>(picture::ROWS_PER_BAND * decision.bandCount - decision.height);
  const std::vector<std::uint8_t> filler(fillerRows * static_cast<std::size_t>(decision.rowBytes),
                                         state.inverseOn ? 0xFF : 0x00);
  writer.WriteBytesSummed(filler);
  writer.WriteByteSummed(MARK_IMAGE_END);
  LogPictureConverted(state);

  state.position += decision.length;
  state.lastByte = MARK_IMAGE_END;
}

}  // namespace orlix::convert
