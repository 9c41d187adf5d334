// SPDX-License-Identifier: GPL-3.0-or-later
// The picture tags of one run: each picture decided once, by the sizing pass, and written
// as decided by the writing pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/decode_watch.h"
#include "convert/picture_decision.h"
#include "convert/picture_tag.h"
#include "convert/run.h"
#include "convert/run_state.h"
#include "picture/decoder.h"

namespace orlix::convert {

// Decides each picture file once per run whatever the spelling of its path: a file is
// known by its device, inode, size and modification time, and a decision by the file and
// the tag's size, contrast and method, so that N tags naming one picture cost one decode. Memory
// stays bounded: one record per decision and a small one per tag while the document fits
// the calculator; past its limit no writing pass follows, so the tags are only counted.
// A decoded picture is kept for the run's later tags within a memory budget, released
// when the run ends: each file is decoded once per run, whatever its tags ask.
class PictureTags {
 public:
  // Decodes with `decoder`, or with a decoder session of its own when it is null, for
  // `decodingBudget` at most in all, keeping decoded pictures for later tags in
  // `keptBudget` bytes at most.
  PictureTags(picture::PictureDecoder* decoder, std::chrono::nanoseconds decodingBudget,
              std::size_t keptBudget = KEPT_PICTURES_BUDGET);
  ~PictureTags();
  PictureTags(const PictureTags&) = delete;
  PictureTags& operator=(const PictureTags&) = delete;

  // Runs at a position where PICTURE_TAG_OPENING matches: emits the image block, or a
  // plain "<" when the tag is not valid.
  void Handle(RunState& state);
  // Whether a picture was left out because the picture helper could not be started.
  bool HelperMissing() const { return helperMissing_; }
  // The pictures decoded again, past the memory for kept pictures.
  const std::vector<std::string>& DecodedAgain() const { return decodedAgain_; }

 private:
  struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    auto operator<=>(const FileIdentity&) const = default;
  };
  // One path looked at: its facts, the file's identity when it exists, and the picture
  // when this look decoded it.
  struct Attempt {
    PathFacts facts;
    std::optional<FileIdentity> identity;
    picture::Picture picture;
    std::optional<picture::Samples> samples;  // when the helper sampled it for this tag
  };
  struct DecisionKey {
    FileIdentity file;
    int percent = 0;
    int threshold = 0;
    picture::PictureMethod method = picture::PictureMethod::Threshold;
    auto operator<=>(const DecisionKey&) const = default;
  };
  // The sizing pass's answer for one tag, before it is recorded: the rule's verdict
  // (its sizes and samples' settings read only when it is valid), and what this run
  // knows of the file that decoded.
  struct Verdict {
    PictureVerdict decided;
    std::optional<DecisionKey> key;
    std::string path;                         // the path that decoded
    std::string tagPath;                      // the path as the tag writes it
    picture::Picture picture;                 // when this tag decoded it
    std::optional<picture::Samples> samples;  // when this tag's samples came decoded
  };
  struct Decision {
    bool valid = false;
    int reasonId = 0;  // not valid: the string the warning gives
    std::string reasonDetail;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bandCount = 0;
    std::int32_t rowBytes = 0;
    std::vector<std::uint8_t> rows;  // the picture rows, packed, top to bottom
    std::int32_t BlockSize() const;
  };
  struct TagRecord {
    std::int32_t position = 0;  // where the tag starts
    std::int32_t decision = 0;  // index into decisions_
  };

  void Size(RunState& state);
  void Write(RunState& state);
  PictureTagFields ReadAt(const RunState& state);
  // `sampled`: no later tag names the path, so only this tag's samples are asked for.
  Verdict Judge(RunState& state, const PictureTagFields& tag, bool sampled);
  Attempt Examine(const std::string& path, const picture::SampleRequest* request);
  Attempt Decode(const std::string& path, std::optional<FileIdentity> identity,
                 const picture::SampleRequest* request = nullptr);
  std::int32_t Record(Verdict verdict);
  std::int32_t RecordFailure(int reasonId, const std::string& detail);
  void CountTagsAhead(const RunState& state);
  // Tells the decoder the samples the next tags will ask for, `tag` (the one at the
  // state's position) first.
  void ExpectAhead(const RunState& state, const PictureTagFields& tag, bool sampled);
  void ExpectTag(const RunState& state, const PictureTagFields& tag);
  void Keep(const FileIdentity& file, picture::Picture picture, std::string_view path);
  void Forget();

  std::unique_ptr<picture::PictureDecoder> ownDecoder_;  // when none was given
  picture::PictureDecoder* decoder_;
  std::chrono::nanoseconds decodingLeft_;
  std::optional<TagDelimiters> delimiters_;  // over the run's text, from its first tag
  std::map<FileIdentity, PathFacts> files_;  // every picture file decoded in this run
  std::map<DecisionKey, std::int32_t> decided_;
  std::map<std::pair<int, std::string>, std::int32_t> failures_;
  std::vector<Decision> decisions_;
  std::vector<TagRecord> tags_;  // in text order, while the document fits
  std::size_t next_ = 0;         // the writing pass's next tag
  bool helperMissing_ = false;
  // A decoded picture kept for the later tags of the run that name it as `path` does.
  struct Kept {
    picture::Picture picture;
    std::string path;
    std::size_t bytes = 0;
  };
  std::map<FileIdentity, Kept> kept_;
  std::size_t keptBytes_ = 0;
  std::size_t keptBudget_;
  // The tags still to come, by the path as written: counted at the first tag.
  std::map<std::string, std::int32_t, std::less<>> tagsAhead_;
  bool counted_ = false;
  // The tags looked at ahead of the sizing pass, for the decoder to expect: where the
  // next look starts, the complete tags after the current one that it saw, and how many
  // of those name each path as written.
  struct Seen {
    std::size_t position = 0;
    std::string path;
    bool expected = false;
  };
  std::optional<TagDelimiters> aheadDelimiters_;
  std::size_t lookAt_ = 0;
  std::deque<Seen> seen_;
  std::map<std::string, std::int32_t, std::less<>> seenAhead_;
  std::size_t expectedAhead_ = 0;   // of the seen tags
  std::set<FileIdentity> notKept_;  // for want of memory
  std::vector<std::string> decodedAgain_;
  const std::atomic<bool>* cancel_ = nullptr;  // the run's
  DecodeWatch watch_;
};

}  // namespace orlix::convert
