// SPDX-License-Identifier: GPL-3.0-or-later
#include "convert/run_pictures.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "convert/char_map.h"
#include "convert/cp1252.h"
#include "convert/log_entries.h"
#include "picture/dither.h"
#include "picture/sampling.h"
#include "picture/sizes.h"
#include "resources/string_table.h"

namespace orlix::convert {

namespace {

namespace ids = resources::ids;
using Clock = std::chrono::steady_clock;

// The tags after the current one whose samples the decoder is told of, at most, and
// the tags looked at for them at each tag.
constexpr std::size_t EXPECTED_AHEAD = 24;
constexpr int LOOKS_PER_TAG = 64;

// Pictures add at most this much to the count, so that a document of very many tags
// can't overflow it; such a document is far too large for the calculator anyway.
constexpr std::int32_t MAX_COUNTED = 1 << 30;

// How many times "<IMG:" occurs in `text`: the picture tags that the sizing pass will
// meet, or a few more (an opening right after a CR is skipped with the CR's LF).
std::int64_t CountOpenings(std::string_view text) {
  std::int64_t count = 0;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (const void* found = ::memmem(p, static_cast<std::size_t>(end - p),
                                      PICTURE_TAG_OPENING.data(), PICTURE_TAG_OPENING.size())) {
    ++count;
    p = static_cast<const char*>(found) + PICTURE_TAG_OPENING.size();
  }
  return count;
}

}  // namespace

std::int32_t PictureTags::Decision::BlockSize() const {
  return picture::ROWS_PER_BAND * bandCount * rowBytes + 4;
}

PictureTags::PictureTags(picture::PictureDecoder* decoder, std::chrono::nanoseconds decodingBudget,
                         std::size_t keptBudget)
    : ownDecoder_(decoder != nullptr ? nullptr : picture::MakeDecoder()),
      decoder_(decoder != nullptr ? decoder : ownDecoder_.get()),
      decodingLeft_(decodingBudget),
      keptBudget_(keptBudget) {}

PictureTags::~PictureTags() {
  decoder_->ForgetExpected();
}

void PictureTags::Handle(RunState& state) {
  cancel_ = state.cancel;
  if (state.pass == Pass::Sizing) {
    Size(state);
  } else {
    Write(state);
  }
}

PictureTagFields PictureTags::ReadAt(const RunState& state) {
  if (!delimiters_) {
    delimiters_.emplace(std::string_view(reinterpret_cast<const char*>(state.text),
                                         static_cast<std::size_t>(state.length)));
  }
  return ReadPictureTag(*delimiters_, static_cast<std::size_t>(state.position));
}

PictureTags::Attempt PictureTags::Decode(const std::string& path,
                                         std::optional<FileIdentity> identity,
                                         const picture::SampleRequest* request) {
  Attempt attempt;
  attempt.identity = identity;
  if (identity && decodingLeft_ <= std::chrono::nanoseconds::zero()) {
    attempt.facts.reasonId = ids::PICTURE_UNREADABLE;
  } else {
    const Clock::time_point start = Clock::now();
    // The file just found at the path: a picture decoded ahead is taken only if it is it.
    std::optional<picture::SampleRequest> stamped;
    if (request != nullptr) {
      stamped = *request;
      if (identity) {
        stamped->file =
            picture::FileStamp{identity->device, identity->inode, identity->size,
                               identity->modifiedSeconds, identity->modifiedNanoseconds};
      }
    }
    picture::LoadResult result =
        watch_.Load(*decoder_, path, cancel_, stamped ? &*stamped : nullptr);
    decodingLeft_ -= Clock::now() - start;
    attempt.facts = FactsOfLoad(result);
    attempt.picture = std::move(result.picture);
    attempt.samples = std::move(result.samples);
  }
  if (identity) files_.insert_or_assign(*identity, attempt.facts);
  return attempt;
}

// A path that names no file goes to the decoder, which says why it can't be read
// without decoding anything.
PictureTags::Attempt PictureTags::Examine(const std::string& path,
                                          const picture::SampleRequest* request) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Decode(path, std::nullopt, request);
  const FileIdentity identity{
      static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
      static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
      static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
  if (const auto known = files_.find(identity); known != files_.end()) {
    return {known->second, identity, {}, {}};
  }
  return Decode(path, identity, request);
}

PictureTags::Verdict PictureTags::Judge(RunState& state, const PictureTagFields& tag,
                                        bool sampled) {
  const std::vector<std::string> candidates =
      tag.complete ? PictureCandidates(tag.path, {state.documentDir, state.startDir})
                   : std::vector<std::string>{};
  // The fields as the decision reads them.
  const picture::SampleRequest request{ReadTagNumber(tag.size), ReadTagNumber(tag.contrast),
                                       ReadTagMethod(tag.contrast)};
  std::vector<Attempt> attempts;
  attempts.reserve(candidates.size());
  PictureVerdict decided =
      DecidePictureTag(tag, candidates.size(), [&](std::size_t i) -> const PathFacts* {
        // A decode may take a while: none starts once a cancel request has come.
        if (i > 0 && state.CancelRequested()) return nullptr;
        attempts.push_back(Examine(candidates[i], sampled ? &request : nullptr));
        return &attempts.back().facts;
      });
  Verdict verdict;
  verdict.decided = std::move(decided);
  const PictureVerdict& valid = verdict.decided;
  if (valid.stopped || valid.reasonId != 0) return verdict;
  Attempt& loaded = attempts[valid.loaded];
  if (loaded.identity) {
    verdict.key = DecisionKey{*loaded.identity, valid.percent, valid.threshold, valid.method};
  }
  verdict.path = candidates[valid.loaded];
  verdict.picture = std::move(loaded.picture);
  verdict.samples = std::move(loaded.samples);
  return verdict;
}

std::int32_t PictureTags::RecordFailure(int reasonId, const std::string& detail) {
  if (reasonId == ids::PICTURE_HELPER_MISSING) helperMissing_ = true;
  auto [entry, added] =
      failures_.try_emplace({reasonId, detail}, static_cast<std::int32_t>(decisions_.size()));
  if (added) {
    Decision decision;
    decision.reasonId = reasonId;
    decision.reasonDetail = detail;
    decisions_.push_back(std::move(decision));
  }
  return entry->second;
}

// Takes the samples of a new decision, from the picture this tag decoded, else from the
// one kept for its file, else from the file decoded again.
std::int32_t PictureTags::Record(Verdict verdict) {
  if (verdict.decided.reasonId != 0)
    return RecordFailure(verdict.decided.reasonId, verdict.decided.reasonDetail);
  if (verdict.key) {
    if (const auto known = decided_.find(*verdict.key); known != decided_.end()) {
      return known->second;
    }
  }
  Decision decision;
  decision.valid = true;
  decision.width = verdict.decided.width;
  decision.height = verdict.decided.height;
  decision.bandCount = picture::BandCount(verdict.decided.height);
  decision.rowBytes = picture::RowBytes(verdict.decided.width);
  if (verdict.samples && verdict.decided.width > 0 && verdict.decided.height > 0) {
    // Sampled by the helper for this tag, to the rows the decision holds.
    decision.rows = std::move(verdict.samples->rows);
    if (decision.rows.size() != static_cast<std::size_t>(decision.rowBytes) *
                                    static_cast<std::size_t>(verdict.decided.height)) {
      return RecordFailure(ids::PICTURE_UNREADABLE, {});
    }
  } else if (verdict.decided.width > 0 && verdict.decided.height > 0) {
    picture::Picture picture = std::move(verdict.picture);
    const SDL_Surface* source = picture.get();
    if (source == nullptr && verdict.key) {
      if (const auto kept = kept_.find(verdict.key->file); kept != kept_.end()) {
        source = kept->second.picture.get();
      }
    }
    if (source == nullptr) {
      // Decided before at another size or contrast, and not kept: decoded again.
      Attempt again =
          Decode(verdict.path, verdict.key ? std::optional(verdict.key->file) : std::nullopt);
      if (!again.picture) return RecordFailure(again.facts.reasonId, again.facts.reasonDetail);
      if (verdict.key && notKept_.contains(verdict.key->file) &&
          std::find(decodedAgain_.begin(), decodedAgain_.end(), verdict.path) ==
              decodedAgain_.end()) {
        decodedAgain_.push_back(verdict.path);
      }
      picture = std::move(again.picture);
      source = picture.get();
    }
    decision.rows = picture::SampledRows(*source, verdict.decided.ratio, verdict.decided.threshold,
                                         verdict.decided.method, decoder_->GetRgb());
    if (verdict.key) Keep(verdict.key->file, std::move(picture), verdict.tagPath);
  }
  // A tag of no size samples nothing, but a later one may.
  if (verdict.key && verdict.picture) {
    Keep(verdict.key->file, std::move(verdict.picture), verdict.tagPath);
  }
  const auto index = static_cast<std::int32_t>(decisions_.size());
  decisions_.push_back(std::move(decision));
  if (verdict.key) decided_.emplace(*verdict.key, index);
  return index;
}

// Counts the picture tags from here to the end of the text by the path they name.
void PictureTags::CountTagsAhead(const RunState& state) {
  counted_ = true;
  const std::string_view text(reinterpret_cast<const char*>(state.text),
                              static_cast<std::size_t>(state.length));
  TagDelimiters delimiters(text);
  for (std::size_t at = static_cast<std::size_t>(state.position);
       (at = text.find(PICTURE_TAG_OPENING, at)) != std::string_view::npos;
       at += PICTURE_TAG_OPENING.size()) {
    const PictureTagFields tag = ReadPictureTag(delimiters, at);
    if (!tag.complete) continue;
    const auto [entry, added] = tagsAhead_.try_emplace(std::string(tag.path), 0);
    entry->second += 1;
  }
}

void PictureTags::ExpectTag(const RunState& state, const PictureTagFields& tag) {
  // The first place the tag's path is looked for: where it is found almost always.
  const std::vector<std::string> candidates =
      PictureCandidates(tag.path, {state.documentDir, state.startDir});
  if (candidates.empty()) return;
  decoder_->Expect(candidates.front(), {ReadTagNumber(tag.size), ReadTagNumber(tag.contrast),
                                        ReadTagMethod(tag.contrast)});
}

// A tag is sampled when no later tag names its path as it writes it: among the tags seen
// ahead, the one that takes the count of its path to the count of the tags to come.
void PictureTags::ExpectAhead(const RunState& state, const PictureTagFields& tag, bool sampled) {
  const auto here = static_cast<std::size_t>(state.position);
  while (!seen_.empty() && seen_.front().position <= here) {
    const auto count = seenAhead_.find(seen_.front().path);
    if (count != seenAhead_.end() && --count->second <= 0) seenAhead_.erase(count);
    if (seen_.front().expected) expectedAhead_ -= 1;
    seen_.pop_front();
  }
  if (lookAt_ <= here) {
    // Not seen ahead: this tag first.
    lookAt_ = here + PICTURE_TAG_OPENING.size();
    if (sampled && tag.complete) ExpectTag(state, tag);
  }
  const std::string_view text(reinterpret_cast<const char*>(state.text),
                              static_cast<std::size_t>(state.length));
  if (!aheadDelimiters_) aheadDelimiters_.emplace(text);
  for (int looks = 0; expectedAhead_ < EXPECTED_AHEAD && looks < LOOKS_PER_TAG; ++looks) {
    const std::size_t at = text.find(PICTURE_TAG_OPENING, lookAt_);
    if (at == std::string_view::npos) {
      lookAt_ = text.size();
      break;
    }
    lookAt_ = at + PICTURE_TAG_OPENING.size();
    const PictureTagFields next = ReadPictureTag(*aheadDelimiters_, at);
    if (!next.complete) continue;
    const std::int32_t seen = ++seenAhead_.try_emplace(std::string(next.path), 0).first->second;
    const auto toCome = tagsAhead_.find(next.path);
    const bool last = toCome == tagsAhead_.end() || seen >= toCome->second;
    seen_.push_back({at, std::string(next.path), last});
    if (last) {
      expectedAhead_ += 1;
      ExpectTag(state, next);
    }
  }
}

// Keeps `picture` for the later tags that name its file as `path` does, while the
// memory allows.
void PictureTags::Keep(const FileIdentity& file, picture::Picture picture, std::string_view path) {
  const auto ahead = tagsAhead_.find(path);
  if (!picture || kept_.contains(file) || ahead == tagsAhead_.end() || ahead->second <= 0) return;
  const std::size_t bytes =
      static_cast<std::size_t>(picture->pitch) * static_cast<std::size_t>(picture->h);
  if (bytes > keptBudget_ - std::min(keptBudget_, keptBytes_)) {
    notKept_.insert(file);
    return;
  }
  keptBytes_ += bytes;
  kept_.emplace(file, Kept{std::move(picture), std::string(path), bytes});
}

// Past the calculator's limit no writing pass follows: nothing needs to be kept but the
// facts of the files, which spare decoding them again.
void PictureTags::Forget() {
  kept_.clear();
  keptBytes_ = 0;
  decided_ = {};
  failures_ = {};
  decisions_ = {};
  tags_ = {};
}

void PictureTags::Size(RunState& state) {
  // A decode may take a while: none starts once a cancel request has come.
  if (state.CancelRequested()) return;
  const PictureTagFields tag = ReadAt(state);
  if (!counted_) CountTagsAhead(state);
  const auto ahead = tagsAhead_.find(tag.path);
  if (ahead != tagsAhead_.end()) ahead->second -= 1;
  const bool recorded = !state.PastDataLimit() && !state.partial.sizeOnly;
  // Only the tag's samples come back when no later tag names the path as this one
  // writes it: nothing of the picture need be kept.
  const bool sampled = recorded && (ahead == tagsAhead_.end() || ahead->second <= 0);
  if (recorded) ExpectAhead(state, tag, sampled);
  Verdict verdict = Judge(state, tag, sampled);
  // A cancel that came during a decode ends the pass here.
  if (state.CancelRequested()) return;
  verdict.tagPath = std::string(tag.path);
  // Whether the tag is a picture and the size of its block: from the decision when it is
  // kept (the verdict moves into it), else from the verdict.
  std::int32_t index = -1;
  bool valid = false;
  std::int32_t blockSize = 0;
  if (recorded) {
    index = Record(std::move(verdict));
    const Decision& decision = decisions_[static_cast<std::size_t>(index)];
    valid = decision.valid;
    if (valid) blockSize = decision.BlockSize();
  } else {
    valid = verdict.decided.reasonId == 0;
    if (valid) {
      blockSize = picture::ROWS_PER_BAND * picture::BandCount(verdict.decided.height) *
                      picture::RowBytes(verdict.decided.width) +
                  4;
    }
  }
  // The last tag that names a kept picture so lets it go.
  if (ahead != tagsAhead_.end() && ahead->second <= 0) {
    for (auto kept = kept_.begin(); kept != kept_.end();) {
      if (kept->second.path == tag.path) {
        keptBytes_ -= kept->second.bytes;
        kept = kept_.erase(kept);
      } else {
        ++kept;
      }
    }
  }
  if (state.CancelRequested()) return;
  // The tags are counted at the first one, so that a text without pictures pays nothing.
  if (state.pictureTagsAhead < 0) state.pictureTagsAhead = CountOpenings(state.Rest());
  state.PictureTagSized();

  if (recorded) tags_.push_back({state.position, index});
  if (!valid) {
    state.Emit(MapCharToCalc('<'));
    state.position += 1;
  } else {
    if (state.lastByte != MARK_NEWLINE && state.lastByte != MARK_IMAGE_END) {
      state.Emit(MARK_NEWLINE);
    }
    state.pictureCount += 1;
    state.contentSize += std::min(blockSize, std::max(MAX_COUNTED - state.contentSize, 0));
    state.position += tag.length;
    state.lastByte = MARK_IMAGE_END;
  }
  if (state.PastDataLimit() && !decisions_.empty()) Forget();
}

void PictureTags::Write(RunState& state) {
  if (next_ >= tags_.size() || tags_[next_].position != state.position) {
    // Not reached: both passes meet the same tags at the same positions.
    state.Emit(MapCharToCalc('<'));
    state.position += 1;
    return;
  }
  const Decision& decision = decisions_[static_cast<std::size_t>(tags_[next_++].decision)];
  const PictureTagFields tag = ReadAt(state);
  const std::string path = Cp1252ToUtf8(tag.path);
  if (!decision.valid) {
    state.warningCount += 1;
    LogPictureWarning(state, tag, {state.documentDir, state.startDir}, decision.reasonId,
                      decision.reasonDetail);
    state.Emit(MapCharToCalc('<'));
    state.position += 1;
    return;
  }
  if (state.lastByte != MARK_NEWLINE && state.lastByte != MARK_IMAGE_END) state.Emit(MARK_NEWLINE);
  LogPictureConversion(state, path);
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

  state.position += tag.length;
  state.lastByte = MARK_IMAGE_END;
}

}  // namespace orlix::convert
